#include "app/ConfigNameDialog.h"

#include "app/ProgramIcon.h"
#include "platform/Cp1251Validator.h"
#include "platform/MessageBox.h"

#include "ui_ConfigNameDialog.h"

#include <QFont>
#include <QLineEdit>
#include <QPushButton>

ConfigNameDialog::ConfigNameDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::ConfigNameDialog>()) {
    ui->setupUi(this);
    nameEdit = ui->nameEdit;
    okButton = ui->okButton;
    cancelButton = ui->cancelButton;
    // The file holds names in Windows-1251: what it cannot store is not taken.
    nameEdit->setValidator(new Cp1251Validator(nameEdit));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    setFont(f);
    setWindowIcon(ProgramIcon());
    // The designed place; showModal moves it over its owner, to the same place beside the
    // configuration box as on the screen the design was made for.
    setGeometry(329, 213, 334, 37);
    connect(okButton, &QPushButton::clicked, this, &ConfigNameDialog::onOkClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

ConfigNameDialog::~ConfigNameDialog() = default;

void ConfigNameDialog::onOkClicked() {
    if (nameEdit->text().isEmpty()) {
        // A line break of this platform between the two sentences.
        ShowMessage(tr("Отсутствует название конфигурации.\n"
                       "Введите название конфигурации"));
        nameEdit->setFocus();
        return;
    }
    accept();
}

int ConfigNameDialog::showModal() {
    if (const QWidget* owner = parentWidget())
        move(owner->window()->geometry().topLeft() + kOffsetFromOwner);
    nameEdit->setFocus();
    nameEdit->selectAll();
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}
