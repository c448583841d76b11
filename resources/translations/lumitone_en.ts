<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>TForm1</name>
    <message>
        <source>Lumitone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/oval77x25_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/oval77x25_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Выход из программы</source>
        <translation>Close Lumitone</translation>
    </message>
    <message>
        <source>Старт</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Начало сеанса</source>
        <translation>Start a session</translation>
    </message>
    <message>
        <source>:/glyphs/round41_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round41_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>©</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About Lumitone</translation>
    </message>
    <message>
        <source>Конфигурация</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>:/pictures/config.bmp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round18_list_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round18_list_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round18_minus_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round18_minus_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Удалить данную конфигурацию из списка</source>
        <translation>Delete this configuration from the list</translation>
    </message>
    <message>
        <source>:/glyphs/round18_plus_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round18_plus_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавить текущую конфигурацию в список</source>
        <translation>Add the current configuration to the list</translation>
    </message>
    <message>
        <source>Ф О Р М А</source>
        <translation>S H A P E</translation>
    </message>
    <message>
        <source>:/glyphs/round41_lines_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round41_lines_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Линии</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>:/glyphs/round41_broken_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round41_broken_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ломаные линии</source>
        <translation>Broken lines</translation>
    </message>
    <message>
        <source>:/glyphs/round41_curves_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round41_curves_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Кривые</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>:/glyphs/round41_triangles_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round41_triangles_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Треугольники</source>
        <translation>Triangles</translation>
    </message>
    <message>
        <source>:/glyphs/round41_rectangles_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round41_rectangles_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прямоугольники</source>
        <translation>Rectangles</translation>
    </message>
    <message>
        <source>:/glyphs/round41_ellipses_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/round41_ellipses_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Эллипсы</source>
        <translation>Ellipses</translation>
    </message>
    <message>
        <source>ПАРАМЕТРЫ ФОРМЫ</source>
        <translation>SHAPE OPTIONS</translation>
    </message>
    <message>
        <source>Замкнутые линии</source>
        <translation>Closed lines</translation>
    </message>
    <message>
        <source>Заливка фигур</source>
        <translation>Filled shapes</translation>
    </message>
    <message>
        <source>Шлейф</source>
        <translation>Trail</translation>
    </message>
    <message>
        <source>Число узлов</source>
        <translation>Nodes</translation>
    </message>
    <message>
        <source>Число градаций цветоперехода</source>
        <translation>Colour gradations</translation>
    </message>
    <message>
        <source>СИММЕТРИЯ</source>
        <translation>SYMMETRY</translation>
    </message>
    <message>
        <source>I</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>симметрия первого порядка</source>
        <translation>first-order symmetry</translation>
    </message>
    <message>
        <source>II</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>симметрия второго порядка</source>
        <translation>second-order symmetry</translation>
    </message>
    <message>
        <source>IV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>симметрия четвертого порядка</source>
        <translation>fourth-order symmetry</translation>
    </message>
    <message>
        <source>VI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>симметрия шестого порядка</source>
        <translation>sixth-order symmetry</translation>
    </message>
    <message>
        <source>VIII</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>симметрия восьмого порядка</source>
        <translation>eighth-order symmetry</translation>
    </message>
    <message>
        <source>X</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XII</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XIV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XVI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XVIII</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Фиксированная толщина линий</source>
        <translation>Fixed line width</translation>
    </message>
    <message>
        <source>Толщина линий</source>
        <translation>Line width</translation>
    </message>
    <message>
        <source>ЧУВСТВИТЕЛЬНОСТЬ</source>
        <translation>SENSITIVITY</translation>
    </message>
    <message>
        <source>min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>max</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ДИНАМИЧНОСТЬ</source>
        <translation>DYNAMICS</translation>
    </message>
    <message>
        <source>ИСТОЧНИК ЗВУКА</source>
        <translation>SOUND SOURCE</translation>
    </message>
    <message>
        <source>Источник звука не доступен, так как отсутствует звуковая карта или не установлены необходимые драйверы.</source>
        <translation>No sound source is available: there is no sound card, or the drivers it needs are not installed.</translation>
    </message>
    <message>
        <source>Весь экран</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>15</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перекрытие узора</source>
        <translation>Pattern overlap</translation>
    </message>
    <message>
        <source>Время демонстрации одного узора</source>
        <translation>Time each pattern is shown</translation>
    </message>
    <message>
        <source>сек</source>
        <translation>sec</translation>
    </message>
    <message>
        <source>Чередование узоров</source>
        <translation>Alternate patterns</translation>
    </message>
</context>
<context>
    <name>TFormAbout</name>
    <message>
        <source>Версия 1.2</source>
        <translation>Version 1.2</translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/oval110x41_dn.dat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/glyphs/oval110x41_up.dat</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFormCnfName</name>
    <message>
        <source>Имя конфигурации</source>
        <translation>Configuration name</translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>THelpWindow</name>
    <message>
        <source>Lumitone — справка</source>
        <translation>Lumitone — Help</translation>
    </message>
    <message>
        <source>Содержание</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Вперёд</source>
        <translation>Forward</translation>
    </message>
</context>
<context>
    <name>TWaveChannel</name>
    <message>
        <source>Ошибка воспроизведения звука.</source>
        <translation>Sound playback error.</translation>
    </message>
    <message>
        <source>Ошибка записи звука.</source>
        <translation>Sound recording error.</translation>
    </message>
</context>
<context>
    <name>WaveIn</name>
    <message>
        <source>Ошибки нет.</source>
        <translation>No error.</translation>
    </message>
    <message>
        <source>Сбой звуковой подсистемы.</source>
        <translation>The sound layer failed.</translation>
    </message>
    <message>
        <source>Такого устройства записи нет.</source>
        <translation>There is no such recording device.</translation>
    </message>
    <message>
        <source>Устройство записи не открыто.</source>
        <translation>The recording device is not open.</translation>
    </message>
    <message>
        <source>Звуковой сервер недоступен.</source>
        <translation>No sound server is available.</translation>
    </message>
    <message>
        <source>Недостаточно памяти для звуковых буферов.</source>
        <translation>Not enough memory for the sound buffers.</translation>
    </message>
    <message>
        <source>Звуковая подсистема этого не умеет.</source>
        <translation>The sound layer cannot do this.</translation>
    </message>
    <message>
        <source>Неверный флаг в вызове звуковой подсистемы.</source>
        <translation>A call to the sound layer had a wrong flag.</translation>
    </message>
    <message>
        <source>Неверный аргумент в вызове звуковой подсистемы.</source>
        <translation>A call to the sound layer had a wrong argument.</translation>
    </message>
    <message>
        <source>Звуковой сервер не может записывать в этом формате.</source>
        <translation>The sound server cannot record in this format.</translation>
    </message>
    <message>
        <source>Звуковые буферы ещё стоят в очереди устройства.</source>
        <translation>Sound buffers are still queued on the device.</translation>
    </message>
    <message>
        <source>Звуковой буфер не подготовлен.</source>
        <translation>The sound buffer has not been prepared.</translation>
    </message>
</context>
</TS>
