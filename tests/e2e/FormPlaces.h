// Where a control of a form lies, read from the form file itself (resources/*.ui), so that the
// end-to-end tests click where the program really puts a control and never keep a second copy
// of its coordinates. Places are window coordinates at the design size: a control's geometry
// plus that of every widget it lies in, up to (not including) the form's own widget.
// Any thread; it reads the file on every call.
#pragma once

#include <QRect>
#include <QString>

namespace e2e {

// The form file named (e.g. "ControlPanel.ui") in the source tree's resources/.
QString FormFile(const QString& name);

// The control objectName of form in window coordinates; an empty rect when the form or the
// control is missing.
QRect ControlRect(const QString& form, const QString& objectName);

// Where a user clicks a control: its centre; for a check box its indicator, at the left end.
QPoint ClickPlace(const QString& form, const QString& objectName);

// The form's own size as designed; empty when the form is missing.
QSize FormSize(const QString& form);

} // namespace e2e
