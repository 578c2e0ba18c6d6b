#pragma once

// A network scanner of our own for the tests: it speaks the eSCL protocol over HTTP on 127.0.0.1
// (a free port), offers a flatbed and a feeder, colour and grey, 75 to 600 dpi, and sends JPEG
// pages. Every page shows its number (large digits, and a band at the top whose grey level is
// 20 × the number, so a test reads the order back); the flatbed holds a fixed picture. Faults
// are set on demand: busy, a slow page, a connection cut in the middle of a page, an empty
// feeder. It answers on a thread of its own, so a test may block in SANE while it serves.

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

class EsclEmulator
{
public:
    struct Faults {
        int feederPages = 10; // sheets in the feeder for each job (0: empty feeder)
        int busyJobs = 0; // the next `busyJobs` job requests are refused with 503
        int slowPage = 0; // this page (from 1) of a job takes `slowPageMs` to arrive
        int slowPageMs = 0;
        int dropAfterPages = -1; // the page after this many is cut in the middle, and the job is gone
    };

    // `name` is the make and model the device reports; `serial` tells two alike apart.
    explicit EsclEmulator(
        QString makeAndModel = QStringLiteral("Vellum Labs ScanJet 3000"), QString serial = QStringLiteral("VL-0001"));
    ~EsclEmulator();
    EsclEmulator(const EsclEmulator &) = delete;
    EsclEmulator &operator=(const EsclEmulator &) = delete;

    // Listens on 127.0.0.1; false when no port could be had.
    bool start();
    quint16 port() const { return m_port; }
    // The root of the service, "http://127.0.0.1:PORT/eSCL".
    QString url() const;

    void setFaults(const Faults &faults);
    Faults faults() const;
    // "GET /eSCL/ScannerStatus", ... in the order they came.
    QStringList requests() const;
    // The scan settings of the last job: input source, colour mode, resolution and region in
    // 1/300 inch.
    struct JobSettings {
        QString inputSource;
        QString colorMode;
        int resolution = 0;
        QRect region;
    };
    JobSettings lastJob() const;

    // The glass and feeder pictures at `dpi`, the whole page; what a page of the device shows.
    static QImage flatbedPicture(int dpi);
    static QImage feederPage(int number, int dpi);
    // The page number a feeder page shows, read from its band; -1 when unreadable.
    static int pageNumberOf(const QImage &page);

    // A4 in 1/300 inch, the largest area of both sources.
    static constexpr int MaxWidth = 2480;
    static constexpr int MaxHeight = 3508;

    struct State; // shared with the server's thread

private:
    std::shared_ptr<State> m_state;
    QThread *m_thread = nullptr;
    quint16 m_port = 0;
};

// A private SANE configuration folder that sees the emulator and nothing else: dll.conf with
// the network backend (and `extraBackends`), airscan.conf naming the device with discovery off.
// SANE_CONFIG_DIR points at it for the life of the object.
class EsclSaneConfig
{
public:
    EsclSaneConfig(const EsclEmulator &emulator, const QString &deviceName = QStringLiteral("Bureau"),
        const QStringList &extraBackends = {});
    ~EsclSaneConfig();
    QString path() const;
    // The SANE device name of the emulator: "airscan:e0:NAME".
    QString deviceName() const { return m_deviceName; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_deviceName;
};
