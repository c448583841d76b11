#include "app/UnitCnfName.h"

#include "app/ProgramIcon.h"
#include "platform/MessageBox.h"

#include "ui_UnitCnfName.h"

#include <QFont>
#include <QLineEdit>
#include <QPushButton>

TFormCnfName::TFormCnfName(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TFormCnfName>()) {
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    setFont(f);
    setWindowIcon(ProgramIcon());
    // The designed place; ShowModal moves it over its owner, to the same place beside the
    // configuration box as on the screen the design was made for.
    setGeometry(329, 213, 334, 37);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormCnfName::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFormCnfName::~TFormCnfName() = default;

void TFormCnfName::BitBtn1Click() {
    if (Edit1->text().isEmpty()) {
        // A line break of this platform between the two sentences.
        ShowMessage(QStringLiteral("Отсутствует название конфигурации.\n"
                                   "Введите название конфигурации"));
        Edit1->setFocus();
        return;
    }
    accept();
}

int TFormCnfName::ShowModal() {
    if (const QWidget* owner = parentWidget())
        move(owner->window()->geometry().topLeft() + kOffsetFromOwner);
    Edit1->setFocus();
    Edit1->selectAll();
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}
