/*
 * Picks one of two interface languages and swaps the application's translators to match. A single
 * shared record keeps the current language and owns the installed translators. InstallLanguage
 * empties both slots before it fills the one its language needs, so catalogues of two languages
 * are never active together.
 */
#include "platform/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {
struct Installed {
    Language language = Language::Russian;
    std::unique_ptr<QTranslator> own; // ours: English only, Russian is the source
    std::unique_ptr<QTranslator> qt;  // Qt's: Russian only, Qt's source is English
};

Installed& State() {
    static Installed state;
    return state;
}

void Remove(std::unique_ptr<QTranslator>& translator) {
    if (!translator) return;
    QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

// Loads a catalogue and installs it; false when it cannot be read.
bool Install(std::unique_ptr<QTranslator>& slot, const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder)) return false;
    // The application does not take ownership, so the slot must keep the translator alive while it
    // is installed.
    QCoreApplication::installTranslator(translator.get());
    slot = std::move(translator);
    return true;
}
} // namespace

Language ChooseLanguage(const QStringList& uiLanguages) {
    // The list's order decides and the territory is ignored: "uk-UA", "ru", "en-GB" passes over
    // the first entry and gives Russian.
    for (const QString& name : uiLanguages) {
        // "C" and "POSIX" name no language; QLocale reads them as the C locale.
        switch (QLocale(name).language()) {
        case QLocale::Russian:
            return Language::Russian;
        case QLocale::English:
            return Language::English;
        default:
            break;
        }
    }
    return Language::English;
}

bool InstallLanguage(Language language) {
    Installed& state = State();
    Remove(state.own);
    Remove(state.qt);
    // Set before loading, so CurrentLanguage reports the requested language even when its
    // catalogue fails to load.
    state.language = language;
    switch (language) {
    case Language::Russian:
        return Install(state.qt, QStringLiteral("qtbase_ru"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    case Language::English:
        return Install(state.own, QStringLiteral("lumitone_en"), QStringLiteral(":/i18n"));
    }
    return false;
}

Language InstallSystemLanguage() {
    const Language language = ChooseLanguage(QLocale::system().uiLanguages());
    // The result is not passed on: a missing catalogue leaves untranslated texts but does not
    // change the choice.
    InstallLanguage(language);
    return language;
}

Language CurrentLanguage() {
    return State().language;
}

QString LanguageCode(Language language) {
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("ru");
}
