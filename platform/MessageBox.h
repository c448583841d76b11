// The program's one way to show a message box: a modal box with a single OK button and an
// error or information icon. Tests and the command-line tools replace what it does with a
// hook (record the text, print it). User-interface thread only.
#pragma once

#include <QString>

#include <functional>

enum class MessageKind { Error, Information };

using MessageBoxHook = std::function<void(const QString& text, MessageKind kind)>;

// Shows text modally (or hands it to the installed hook) and returns when it is dismissed.
void ShowMessage(const QString& text, MessageKind kind = MessageKind::Error);

// Installs hook (an empty one restores the real box) and returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
