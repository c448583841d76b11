// The language the program speaks: Russian (the language its texts are written in) or English.
// It follows the user's list of languages (QLocale::system().uiLanguages(), which honours
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG): the first one the program has, English when it has
// none of them. Installing a language puts the program's own catalogue (English) and Qt's
// catalogue for its own texts (Russian: the context menus of edits, spin boxes and scroll bars,
// the message boxes' buttons) into the application; windows made afterwards speak it.
// User-interface thread only; a QCoreApplication must exist.
#pragma once

#include <QString>
#include <QStringList>

enum class Language { Russian, English };

// The first language of uiLanguages ("uk-UA", "ru", "en-GB", ...) that the program has;
// English when none is.
Language ChooseLanguage(const QStringList& uiLanguages);

// Installs language's catalogues in place of those installed before. False when one of them
// could not be loaded (the texts it holds then stay in the source language, or Qt's in English).
bool InstallLanguage(Language language);

// Chooses the language from the system's list and installs it.
Language InstallSystemLanguage();

// The language installed last (Russian before any).
Language CurrentLanguage();

// "ru" or "en": the name of the language's folder of help pages, for example.
QString LanguageCode(Language language);
