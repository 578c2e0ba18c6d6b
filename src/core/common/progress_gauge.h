#pragma once

#include "core/common/color.h"

#include <QString>

#include <functional>
#include <memory>

// A progress gauge as the core sees it. The window that draws it lives in the user interface,
// which installs a factory with setProgressGaugeFactory; without one the core uses HeadlessGauge.
class ProgressGauge
{
public:
    virtual ~ProgressGauge();

    virtual void SetTitle(const QString &title) = 0;
    // Starts a run: percentage mode when `showProgress`, else a marquee.
    virtual void Show(const QString &operation, bool showProgress) = 0;
    // "-" leaves a text unchanged.
    virtual void Update(const QString &operation, const QString &text1, const QString &text2, qint16 value) = 0;
    virtual void UpdateError() = 0;
    virtual void UpdatePause() = 0;
    virtual void Close() = 0;
    virtual TColor BusyColor() const = 0;
    virtual void SetBusyColor(TColor color) = 0;
};

// A gauge without a window (command-line tool, tests): it keeps what it was told.
class HeadlessGauge : public ProgressGauge
{
public:
    void SetTitle(const QString &title) override { m_title = title; }
    void Show(const QString &operation, bool showProgress) override;
    void Update(const QString &operation, const QString &text1, const QString &text2, qint16 value) override;
    void UpdateError() override { m_error = true; }
    void UpdatePause() override { m_paused = true; }
    void Close() override { m_running = false; }
    TColor BusyColor() const override { return m_busyColor; }
    void SetBusyColor(TColor color) override { m_busyColor = color; }

    bool running() const { return m_running; }
    QString title() const { return m_title; }
    QString operation() const { return m_operation; }
    QString text1() const { return m_text1; }
    QString text2() const { return m_text2; }
    int value() const { return m_value; }

private:
    QString m_title, m_operation, m_text1, m_text2;
    int m_value = 0;
    bool m_running = false, m_error = false, m_paused = false;
    TColor m_busyColor = clBlue;
};

using ProgressGaugeFactory = std::function<std::unique_ptr<ProgressGauge>()>;

// Installs the maker of gauges (the user interface does so before it creates the settings object).
void setProgressGaugeFactory(ProgressGaugeFactory factory);
// A new gauge from the installed factory, or a headless one.
std::unique_ptr<ProgressGauge> createProgressGauge();
