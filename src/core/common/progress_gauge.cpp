/*
 * Supplies the gauge used when there is no window, and holds the factory that can replace it.
 * createProgressGauge asks that factory first and falls back to HeadlessGauge when none is
 * installed or it returns null.
 */
#include "core/common/progress_gauge.h"

ProgressGauge::~ProgressGauge() = default;

void HeadlessGauge::Show(const QString &operation, bool)
{
    m_operation = operation;
    m_text1.clear();
    m_text2.clear();
    m_value = 0;
    m_running = true;
    m_error = m_paused = false;
}

void HeadlessGauge::Update(const QString &operation, const QString &text1, const QString &text2, qint16 value)
{
    if (!m_running)
        return;
    const QString keep = QStringLiteral("-");
    if (operation != keep)
        m_operation = operation;
    if (text1 != keep)
        m_text1 = text1;
    if (text2 != keep)
        m_text2 = text2;
    // Clamped to a percentage: 130 is kept as 100 and -5 as 0.
    m_value = qBound(0, int(value), 100);
}

namespace {
ProgressGaugeFactory &factorySlot()
{
    // Built on first use, so it does not depend on the initialisation order of other files.
    static ProgressGaugeFactory f;
    return f;
}
} // namespace

void setProgressGaugeFactory(ProgressGaugeFactory factory)
{
    factorySlot() = std::move(factory);
}

std::unique_ptr<ProgressGauge> createProgressGauge()
{
    if (factorySlot()) {
        if (std::unique_ptr<ProgressGauge> g = factorySlot()())
            return g;
    }
    return std::make_unique<HeadlessGauge>();
}
