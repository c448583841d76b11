// language-probe: what the program's start-up makes of the environment's language settings.
// Chooses and installs the language as the program does, then prints three lines: the
// language's code, one of our texts and one of Qt's own, as they read now.
#include "platform/Language.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Language language = InstallSystemLanguage();
    const QString lines[] = {
        LanguageCode(language),
        QCoreApplication::translate("WaveIn", "Устройство записи не открыто."),
        QCoreApplication::translate("QAbstractSpinBox", "&Step up"),
    };
    for (const QString& line : lines) std::printf("%s\n", line.toUtf8().constData());
    return 0;
}
