<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>AboutBox</name>
    <message>
        <source>Версия 1.2</source>
        <translation>Version 1.2</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About Lumitone</translation>
    </message>
</context>
<context>
    <name>ConfigNameDialog</name>
    <message>
        <source>Имя конфигурации</source>
        <translation>Configuration name</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Отсутствует название конфигурации.
Введите название конфигурации</source>
        <translation>The configuration has no name.
Enter a name for the configuration</translation>
    </message>
</context>
<context>
    <name>ControlPanel</name>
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
        <source>Справка</source>
        <translation>Help</translation>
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
        <source>Удалить данную конфигурацию из списка</source>
        <translation>Delete this configuration from the list</translation>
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
        <source>Линии</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>Ломаные линии</source>
        <translation>Broken lines</translation>
    </message>
    <message>
        <source>Кривые</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>Треугольники</source>
        <translation>Triangles</translation>
    </message>
    <message>
        <source>Прямоугольники</source>
        <translation>Rectangles</translation>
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
        <source>симметрия первого порядка</source>
        <translation>first-order symmetry</translation>
    </message>
    <message>
        <source>симметрия второго порядка</source>
        <translation>second-order symmetry</translation>
    </message>
    <message>
        <source>симметрия четвертого порядка</source>
        <translation>fourth-order symmetry</translation>
    </message>
    <message>
        <source>симметрия шестого порядка</source>
        <translation>sixth-order symmetry</translation>
    </message>
    <message>
        <source>симметрия восьмого порядка</source>
        <translation>eighth-order symmetry</translation>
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
    <message>
        <source>Сеанс не начат: нет связи со звуковым сервером. Сеанс можно будет начать, когда сервер снова будет доступен.</source>
        <translation>The session was not started: no connection to the sound server. A session can be started when the server is available again.</translation>
    </message>
</context>
<context>
    <name>PatternWindow</name>
    <message>
        <source>Lumitone   (Для прекращения нажмите клавишу Esc)</source>
        <translation>Lumitone   (Press Esc to stop)</translation>
    </message>
</context>
<context>
    <name>SoundSourceBox</name>
    <message>
        <source>Ошибка при опросе драйвера звуковой карты.</source>
        <translation>Error querying the sound card driver.</translation>
    </message>
    <message>
        <source>Нестандартная конфигурация микшера. Для выбора источника звука и регулировки динамичности используйте системный микшер (подробнее см. справку).</source>
        <translation>Non-standard mixer configuration. To choose the sound source and set the dynamics, use the system mixer (see the help for details).</translation>
    </message>
    <message>
        <source>Ошибка 0 опроса драйвера.</source>
        <translation>Driver query error 0.</translation>
    </message>
    <message>
        <source>Ошибка 1 опроса драйвера.</source>
        <translation>Driver query error 1.</translation>
    </message>
    <message>
        <source>Ошибка 2 опроса драйвера.</source>
        <translation>Driver query error 2.</translation>
    </message>
    <message>
        <source>В системе отсутствует микшер звука.</source>
        <translation>The system has no sound mixer.</translation>
    </message>
    <message>
        <source>Источник звука недоступен: нет связи со звуковым сервером.</source>
        <translation>The sound source is unavailable: no connection to the sound server.</translation>
    </message>
</context>
<context>
    <name>TConfigStore</name>
    <message>
        <source>Невозможно прочитать файл конфигурации программы.</source>
        <translation>Cannot read the program&apos;s configuration file.</translation>
    </message>
    <message>
        <source>Невозможно открыть файл конфигурации программы</source>
        <translation>Cannot open the program&apos;s configuration file</translation>
    </message>
    <message>
        <source>Невозможно записать файл конфигурации программы %1: %2</source>
        <translation>Cannot write the program&apos;s configuration file %1: %2</translation>
    </message>
    <message>
        <source>Основная</source>
        <translation>Main</translation>
    </message>
    <message>
        <source>Невозможно сохранить копию файла конфигурации программы %1</source>
        <translation>Cannot keep a copy of the program&apos;s configuration file %1</translation>
    </message>
    <message>
        <source>Конфигурации не записаны: %1 — символическая ссылка на %2, а этот файл не был прочитан программой как файл конфигурации.</source>
        <translation>The configurations were not saved: %1 is a symbolic link to %2, a file the program did not read as its configuration file.</translation>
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
<context>
    <name>main</name>
    <message>
        <source>Lumitone уже запущена в папке «%1»: её окно выведено на передний план.</source>
        <translation>Lumitone is already running in the folder “%1”: its window has been brought to the front.</translation>
    </message>
    <message>
        <source>Lumitone уже запущена в папке «%1», но не отвечает; вторая копия не запущена.</source>
        <translation>Lumitone is already running in the folder “%1” but does not answer; a second copy was not started.</translation>
    </message>
</context>
</TS>
