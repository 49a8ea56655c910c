#include "CoefficientsPage.h"

#include "PanelHost.h"
#include "ui_CoefficientsPage.h"

CoefficientsPage::CoefficientsPage(PanelHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::CoefficientsPage>())
{
    m_ui->setupUi(this);
}

CoefficientsPage::~CoefficientsPage() = default;

void CoefficientsPage::setInputLabel(const QString& input)
{
    m_ui->lCoefficientsInput->setText(input);
}

void CoefficientsPage::decodeCoefficient(QChar, QStringList&) {}

void CoefficientsPage::AdvanceUpload()
{
    endUpload();
}

void CoefficientsPage::endUpload()
{
    m_host.setUploadStep(QLatin1Char(' '));
}
