#include "escl/escl_emulator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The resolutions announced in the capabilities. createJob() checks just the range 1 to 600, so a
// job at 120 dpi is served as well.
const int Resolutions[] = { 75, 100, 150, 200, 300, 600 };

// The segments of a seven-segment digit: a, b, c, d, e, f, g.
const unsigned char DigitSegments[10] = { 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F };

// Draws `number` in seven-segment digits with its top left at `origin`, each digit `h` high.
void drawNumber(QPainter &p, int number, QPointF origin, double h)
{
    // `number` must not be negative: the minus sign has digitValue() -1, which lies outside the
    // table.
    const QString digits = QString::number(number);
    // With h = 1200 a digit is 600 wide with strokes of 120, and the next one starts 840 further
    // right.
    const double w = h / 2, t = h / 10;
    for (int i = 0; i < digits.size(); ++i) {
        const unsigned char s = DigitSegments[digits[i].digitValue()];
        const double x = origin.x() + i * (w + 2 * t), y = origin.y();
        const QRectF segments[7] = {
            { x, y, w, t }, // a
            { x + w - t, y, t, h / 2 }, // b
            { x + w - t, y + h / 2, t, h / 2 }, // c
            { x, y + h - t, w, t }, // d
            { x, y + h / 2, t, h / 2 }, // e
            { x, y, t, h / 2 }, // f
            { x, y + h / 2 - t / 2, w, t }, // g
        };
        // Bit k of the table entry switches segments[k], so both must keep the same order a to g.
        for (int k = 0; k < 7; ++k)
            if (s & (1 << k))
                p.fillRect(segments[k], Qt::black);
    }
}

// The glass: a fixed picture in 1/300 inch.
void paintFlatbed(QPainter &p)
{
    p.fillRect(QRectF(0, 0, EsclEmulator::MaxWidth, EsclEmulator::MaxHeight), Qt::white);
    p.fillRect(QRectF(300, 400, 900, 600), QColor(200, 30, 30)); // a red card
    p.fillRect(QRectF(1400, 1600, 700, 1100), QColor(30, 60, 190)); // a blue receipt
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 150, 60));
    p.drawEllipse(QRectF(500, 2000, 600, 600)); // a green coin
    drawNumber(p, 2024, QPointF(1500, 500), 500);
}

// Feeder page `number`: its band and its digits.
void paintFeederPage(QPainter &p, int number)
{
    p.fillRect(QRectF(0, 0, EsclEmulator::MaxWidth, EsclEmulator::MaxHeight), Qt::white);
    // Page 3 gets level 60. From page 13 on the level stays at 255, which pageNumberOf() reads as
    // 13, so the band tells pages apart up to 13.
    const int level = std::clamp(20 * number, 0, 255);
    p.fillRect(QRectF(0, 0, EsclEmulator::MaxWidth, 600), QColor(level, level, level));
    drawNumber(p, number, QPointF(600, 1200), 1200);
}

// Draws with `paint`, which works in 1/300 inch, and returns just `region` at `resolution`. The
// whole page of 2480 × 3508 at 75 dpi has scale 0.25 and gives 620 × 877 pixels; a tiny region
// still gives one pixel, since an image of size 0 would be null.
QImage render(int resolution, const QRect &region, bool gray, const std::function<void(QPainter &)> &paint)
{
    const double scale = resolution / 300.0;
    QImage image(std::max(1, int(std::lround(region.width() * scale))),
        std::max(1, int(std::lround(region.height() * scale))), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is changed or converted below.
        QPainter p(&image);
        // The transformation set last acts first on the drawn coordinates: the region's offset is
        // taken off in 1/300 inch, then the result is scaled. The other order would shift by
        // pixels.
        p.scale(scale, scale);
        p.translate(-region.x(), -region.y());
        paint(p);
    }
    // An inch is 0.0254 m: 300 dpi becomes 11811 dots per metre. The JPEG carries this density, so
    // a client can read the resolution from the file.
    const int dpm = int(std::lround(resolution / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return gray ? image.convertToFormat(QImage::Format_Grayscale8) : image;
}

QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// Returns the trimmed text of the first element called `tag`, with or without a namespace prefix:
// "<pwg:Width> 2480 </pwg:Width>" gives "2480". The name must be complete, so "Width" does not
// match "MaxWidth", and an opening tag with attributes is not matched. A missing element gives an
// empty string, which toInt() turns into 0.
QString xmlValue(const QByteArray &xml, const char *tag)
{
    const QRegularExpression re(
        QStringLiteral("<(?:\\w+:)?%1>\\s*([^<]*?)\\s*</(?:\\w+:)?%1>").arg(QLatin1String(tag)));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(xml));
    return m.hasMatch() ? m.captured(1) : QString();
}

QByteArray settingProfile()
{
    QByteArray r = "<scan:SettingProfiles><scan:SettingProfile><scan:ColorModes>"
                   "<scan:ColorMode>RGB24</scan:ColorMode><scan:ColorMode>Grayscale8</scan:ColorMode>"
                   "</scan:ColorModes><scan:DocumentFormats><pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>"
                   "<scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt></scan:DocumentFormats>"
                   "<scan:SupportedResolutions><scan:DiscreteResolutions>";
    for (int dpi : Resolutions)
        r += "<scan:DiscreteResolution><scan:XResolution>" + QByteArray::number(dpi)
            + "</scan:XResolution><scan:YResolution>" + QByteArray::number(dpi)
            + "</scan:YResolution></scan:DiscreteResolution>";
    r += "</scan:DiscreteResolutions></scan:SupportedResolutions></scan:SettingProfile></scan:SettingProfiles>";
    return r;
}

// `tag` names the element to build; flatbed and feeder share limits and profile. One scan region
// is announced because createJob() reads just the first one.
QByteArray inputCaps(const char *tag)
{
    return QByteArray("<scan:") + tag + "><scan:MinWidth>16</scan:MinWidth><scan:MaxWidth>"
        + QByteArray::number(EsclEmulator::MaxWidth) + "</scan:MaxWidth><scan:MinHeight>16</scan:MinHeight>"
        + "<scan:MaxHeight>" + QByteArray::number(EsclEmulator::MaxHeight) + "</scan:MaxHeight>"
        + "<scan:MaxScanRegions>1</scan:MaxScanRegions>" + settingProfile()
        + "<scan:SupportedIntents><scan:Intent>Document</scan:Intent><scan:Intent>Photo</scan:Intent>"
          "</scan:SupportedIntents><scan:MaxOpticalXResolution>600</scan:MaxOpticalXResolution>"
          "<scan:MaxOpticalYResolution>600</scan:MaxOpticalYResolution></scan:"
        + tag + ">";
}

// Both XML answers put this into their root element; without it the scan: and pwg: prefixes would
// be undeclared for an XML parser.
const char Namespaces[] = "xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\" "
                          "xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\"";

} // namespace

// The server's thread changes this while it answers and the test's thread reads and sets it, so
// access goes through `mutex`. Each Connection holds a share of the ownership.
struct EsclEmulator::State {
    mutable QMutex mutex;
    QString makeAndModel;
    QString serial;
    Faults faults;
    QStringList requests;
    JobSettings lastJob;
    // The settings are fixed when the job is created, but the faults are looked up again for each
    // page. `gone` marks a job whose page was cut.
    struct Job {
        JobSettings settings;
        int pagesSent = 0;
        bool gone = false;
    };
    // Keyed by the id in the job's URL. A job that has sent its last page stays here until a
    // DELETE.
    QMap<int, Job> jobs;
    int nextJob = 1;
};

namespace {

// One client connection: reads one request, answers it, and closes.
class Connection : public QObject
{
public:
    // The socket is the parent, so the connection is deleted with it once the client is gone, and
    // m_socket stays valid for the object's whole life.
    Connection(QTcpSocket *socket, std::shared_ptr<EsclEmulator::State> state)
        : QObject(socket)
        , m_socket(socket)
        , m_state(std::move(state))
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::readMore);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // TCP may deliver a request in pieces, so the bytes are gathered until the header's blank line
    // and the announced body are there. With the blank line at 120 and a Content-Length of 300,
    // the answer waits for 424 bytes.
    void readMore()
    {
        m_buffer += m_socket->readAll();
        if (m_answered)
            return;
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        qsizetype length = 0;
        // The request line is skipped. Header names are compared in lower case, and trimmed()
        // drops the '\r' that splitting at '\n' leaves. Without a Content-Length the body counts
        // as empty.
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (m_buffer.size() < end + 4 + length)
            return;
        // Set before answering, so bytes that arrive later cannot start a second answer on this
        // connection.
        m_answered = true;
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        if (request.size() < 2) {
            m_socket->abort();
            return;
        }
        answer(request[0], QString::fromUtf8(request[1]), m_buffer.mid(end + 4, length));
    }

    // Sends a complete answer and closes. Each line in `extraHeaders` must bring its own "\r\n".
    // disconnectFromHost() closes once the written bytes have gone out.
    void send(int status, const QByteArray &reason, const QByteArray &type, const QByteArray &body,
        const QByteArray &extraHeaders = {})
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        if (!type.isEmpty())
            head += "Content-Type: " + type + "\r\n";
        head += extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        m_socket->write(head + body);
        m_socket->disconnectFromHost();
    }

    // Sends a page's bytes: at once, over `ms`, or only its first half before cutting the line.
    void sendPage(const QByteArray &body, int ms, bool cut)
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        // The header announces the full length, so the client can tell that half a page is
        // missing. The 50 ms let that half leave before abort(), which throws away what is still
        // unsent.
        if (cut) {
            m_socket->write(head + body.left(body.size() / 2));
            m_socket->flush();
            QTimer::singleShot(50, m_socket, [socket = m_socket] { socket->abort(); });
            return;
        }
        if (ms <= 0) {
            m_socket->write(head + body);
            m_socket->disconnectFromHost();
            return;
        }
        m_socket->write(head);
        constexpr int steps = 20;
        // Timer and callback belong to the socket: when the client leaves, both go with it. 2000
        // ms give 20 steps of 100 ms.
        auto *timer = new QTimer(m_socket);
        timer->setInterval(ms / steps);
        auto sent = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, m_socket, [socket = m_socket, timer, body, sent] {
            // Both limits are computed from the whole size, so rounding loses nothing: 1001 bytes
            // go out in pieces of 50 or 51, and the last one runs from 950 to 1001.
            const qsizetype from = body.size() * *sent / steps;
            ++*sent;
            const qsizetype to = body.size() * *sent / steps;
            socket->write(body.mid(from, to - from));
            if (*sent >= steps) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start();
    }

    // Holds the mutex for the whole answer, drawing included. The handlers called from here rely
    // on that and must not lock again, as QMutex is not recursive. A slow page's later steps run
    // after the lock is released.
    void answer(const QByteArray &method, const QString &path, const QByteArray &body)
    {
        QMutexLocker lock(&m_state->mutex);
        // Recorded before the routing, so refused and unknown requests show up in requests() too.
        m_state->requests << QString::fromLatin1(method) + QLatin1Char(' ') + path;
        const bool get = method == "GET";
        if (get && path == QLatin1String("/eSCL/ScannerCapabilities"))
            return send(200, "OK", "text/xml", capabilities());
        if (get && path == QLatin1String("/eSCL/ScannerStatus"))
            return send(200, "OK", "text/xml", status());
        if (method == "POST" && path == QLatin1String("/eSCL/ScanJobs"))
            return createJob(body);
        // "/eSCL/ScanJobs/7/NextDocument" gives "7" and "/NextDocument"; the job's own address
        // leaves the second part empty.
        static const QRegularExpression jobPath(QStringLiteral("^/eSCL/ScanJobs/(\\d+)(/NextDocument)?$"));
        const QRegularExpressionMatch m = jobPath.match(path);
        // A number too large for an int converts to 0, which no job has, since the ids start at 1.
        if (!m.hasMatch() || !m_state->jobs.contains(m.captured(1).toInt()))
            return send(404, "Not Found", {}, {});
        EsclEmulator::State::Job &job = m_state->jobs[m.captured(1).toInt()];
        // Tested before the method, so a DELETE of a cut job gets no answer either.
        if (job.gone) {
            // The line is down for this job: nothing answers any more.
            m_socket->abort();
            return;
        }
        if (method == "DELETE" && m.captured(2).isEmpty()) {
            m_state->jobs.remove(m.captured(1).toInt());
            return send(200, "OK", {}, {});
        }
        if (!get || m.captured(2).isEmpty())
            return send(405, "Method Not Allowed", {}, {});
        nextDocument(job);
    }

    // The caller holds the mutex. Name and serial are escaped so that a '&' or '<' in them leaves
    // the XML well formed, and the end of the UUID comes from the serial, which sets two emulators
    // apart.
    QByteArray capabilities() const
    {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><scan:ScannerCapabilities ") + Namespaces
            + "><pwg:Version>2.63</pwg:Version><pwg:MakeAndModel>" + m_state->makeAndModel.toHtmlEscaped().toUtf8()
            + "</pwg:MakeAndModel><pwg:SerialNumber>" + m_state->serial.toHtmlEscaped().toUtf8()
            + "</pwg:SerialNumber><scan:UUID>4509a320-00a0-008f-00b6-" + QByteArray::number(qHash(m_state->serial), 16)
            + "</scan:UUID><scan:Platen>" + inputCaps("PlatenInputCaps") + "</scan:Platen><scan:Adf>"
            + inputCaps("AdfSimplexInputCaps")
            + "<scan:FeederCapacity>50</scan:FeederCapacity><scan:AdfOptions>"
              "<scan:AdfOption>DetectPaperLoaded</scan:AdfOption></scan:AdfOptions></scan:Adf>"
              "</scan:ScannerCapabilities>";
    }

    // Reports the faults as they stand and uses nothing up: the busy count goes down in
    // createJob(), and the feeder stays loaded however many pages a job has taken.
    QByteArray status() const
    {
        const EsclEmulator::Faults &f = m_state->faults;
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><scan:ScannerStatus ") + Namespaces
            + "><pwg:Version>2.63</pwg:Version><pwg:State>" + (f.busyJobs > 0 ? "Processing" : "Idle")
            + "</pwg:State><scan:AdfState>" + (f.feederPages > 0 ? "ScannerAdfLoaded" : "ScannerAdfEmpty")
            + "</scan:AdfState></scan:ScannerStatus>";
    }

    void createJob(const QByteArray &body)
    {
        EsclEmulator::Faults &f = m_state->faults;
        // With busyJobs = 2 two requests get 503 and the third is accepted. The count is kept in
        // the shared faults, so faults() shows how many refusals are left.
        if (f.busyJobs > 0) {
            --f.busyJobs;
            return send(503, "Service Unavailable", {}, {});
        }
        EsclEmulator::JobSettings s;
        s.inputSource = xmlValue(body, "InputSource");
        s.colorMode = xmlValue(body, "ColorMode");
        s.resolution = xmlValue(body, "XResolution").toInt();
        s.region = QRect(xmlValue(body, "XOffset").toInt(), xmlValue(body, "YOffset").toInt(),
            xmlValue(body, "Width").toInt(), xmlValue(body, "Height").toInt());
        // Missing or zero width or height means the whole page.
        if (s.region.isEmpty())
            s.region = QRect(0, 0, EsclEmulator::MaxWidth, EsclEmulator::MaxHeight);
        // A missing resolution arrives here as 0 and is refused; the upper limit also bounds the
        // size of the image to draw.
        if (s.resolution <= 0 || s.resolution > 600)
            return send(409, "Conflict", {}, {});
        if (s.inputSource == QLatin1String("Feeder") && f.feederPages <= 0)
            return send(409, "Conflict", {}, {});
        // Reached after the checks, so a refused request uses up no id and leaves lastJob as it
        // was.
        const int id = m_state->nextJob++;
        m_state->jobs[id].settings = s;
        m_state->lastJob = s;
        const QByteArray location = "Location: http://127.0.0.1:" + QByteArray::number(m_socket->localPort())
            + "/eSCL/ScanJobs/" + QByteArray::number(id) + "\r\n";
        send(201, "Created", {}, {}, location);
    }

    // A 404 tells the client that the job has no more pages: after one for the flatbed, after
    // feederPages for the feeder. That count is read at each call, so setFaults() also acts on a
    // running job.
    void nextDocument(EsclEmulator::State::Job &job)
    {
        const EsclEmulator::Faults &f = m_state->faults;
        const bool feeder = job.settings.inputSource == QLatin1String("Feeder");
        const int pages = feeder ? f.feederPages : 1;
        if (job.pagesSent >= pages)
            return send(404, "Not Found", {}, {});
        // Counted before sending, so the first page is number 1, as slowPage expects.
        const int number = ++job.pagesSent;
        const bool gray = job.settings.colorMode.startsWith(QLatin1String("Grayscale"));
        const QImage image = render(job.settings.resolution, job.settings.region, gray, [&](QPainter &p) {
            if (feeder)
                paintFeederPage(p, number);
            else
                paintFlatbed(p);
        });
        // dropAfterPages = 2 sends pages 1 and 2 whole and cuts page 3; 0 cuts the first page and
        // -1 none.
        const bool cut = f.dropAfterPages >= 0 && number == f.dropAfterPages + 1;
        if (cut)
            job.gone = true;
        // When the same page is both slow and cut, the cut wins, as sendPage() tests it first.
        sendPage(jpeg(image), number == f.slowPage ? f.slowPageMs : 0, cut);
    }

    QTcpSocket *m_socket;
    std::shared_ptr<EsclEmulator::State> m_state;
    QByteArray m_buffer;
    bool m_answered = false;
};

} // namespace

EsclEmulator::EsclEmulator(QString makeAndModel, QString serial)
    : m_state(std::make_shared<State>())
{
    m_state->makeAndModel = std::move(makeAndModel);
    m_state->serial = std::move(serial);
}

EsclEmulator::~EsclEmulator()
{
    // The thread has to be over before it is deleted, since destroying a running QThread aborts
    // the program. The server goes through the finished signal connected in start(), and its
    // sockets go with it as its children.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

// A second call opens nothing and repeats the first result.
bool EsclEmulator::start()
{
    if (m_thread)
        return m_port != 0;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("escl-emulator"));
    m_thread->start();
    quint16 port = 0;
    // Created without a parent, because moveToThread() refuses an object that has one.
    auto *server = new QTcpServer;
    server->moveToThread(m_thread);
    std::shared_ptr<State> state = m_state;
    // Listening happens on the server's own thread, where its events are handled. The blocking
    // call is needed because the lambda writes to the local `port`, which is read right after.
    QMetaObject::invokeMethod(
        server,
        [server, state, &port] {
            QObject::connect(server, &QTcpServer::newConnection, server, [server, state] {
                // One signal may stand for several waiting clients, so the queue is emptied.
                while (QTcpSocket *socket = server->nextPendingConnection())
                    new Connection(socket, state);
            });
            // Port 0 lets the system choose a free one; if listening fails, `port` stays 0 and
            // start() returns false.
            if (server->listen(QHostAddress::LocalHost, 0))
                port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(m_thread, &QThread::finished, server, &QObject::deleteLater);
    m_port = port;
    return m_port != 0;
}

QString EsclEmulator::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/eSCL").arg(m_port);
}

// Replaces the whole set, including a busy count that is partly used up.
void EsclEmulator::setFaults(const Faults &faults)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->faults = faults;
}

EsclEmulator::Faults EsclEmulator::faults() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->faults;
}

QStringList EsclEmulator::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

EsclEmulator::JobSettings EsclEmulator::lastJob() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->lastJob;
}

// Drawn by the same painter as the device's pages but without JPEG, so a received page differs
// from it slightly.
QImage EsclEmulator::flatbedPicture(int dpi)
{
    return render(dpi, QRect(0, 0, MaxWidth, MaxHeight), false, paintFlatbed);
}

QImage EsclEmulator::feederPage(int number, int dpi)
{
    return render(dpi, QRect(0, 0, MaxWidth, MaxHeight), false, [number](QPainter &p) { paintFeederPage(p, number); });
}

// Averages the grey of the band and divides by 20: a mean of 140 gives page 7. It needs a whole
// page, since the band is looked for in proportion to the height, and a blank white page reads as
// 13.
int EsclEmulator::pageNumberOf(const QImage &page)
{
    if (page.isNull())
        return -1;
    // The band covers the top 600/3508 of the page: sample the middle of it.
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    // At 75 dpi the page is 877 pixels high and rows 37 to 111 are read, clear of the band's
    // edges.
    const int y0 = gray.height() * 150 / MaxHeight, y1 = gray.height() * 450 / MaxHeight;
    const int x0 = gray.width() / 4, x1 = gray.width() * 3 / 4;
    // An image too small to hold a sample is unreadable; this also keeps `n` above 0 for the
    // division.
    if (y1 <= y0 || x1 <= x0)
        return -1;
    qint64 sum = 0, n = 0;
    for (int y = y0; y < y1; ++y) {
        const uchar *line = gray.constScanLine(y);
        for (int x = x0; x < x1; ++x, ++n)
            sum += line[x];
    }
    // Rounding absorbs JPEG noise as long as the mean is less than 10 levels off.
    return int(std::lround(double(sum) / double(n) / 20.0));
}

struct EsclSaneConfig::Private {
    QTemporaryDir dir;
    QByteArray previous;
    bool hadPrevious = false;
};

// The emulator must be listening already, as its port goes into airscan.conf. Objects that overlap
// must be destroyed in reverse order, because each one puts back the value it found.
EsclSaneConfig::EsclSaneConfig(
    const EsclEmulator &emulator, const QString &deviceName, const QStringList &extraBackends)
    : d(std::make_unique<Private>())
    , m_deviceName(QStringLiteral("airscan:e0:") + deviceName)
{
    // qgetenv() gives an empty array both for an unset and for an empty variable, so this flag
    // keeps the two apart.
    d->hadPrevious = qEnvironmentVariableIsSet("SANE_CONFIG_DIR");
    d->previous = qgetenv("SANE_CONFIG_DIR");
    QFile dll(d->dir.filePath(QStringLiteral("dll.conf")));
    if (dll.open(QIODevice::WriteOnly))
        dll.write((QStringList { QStringLiteral("airscan") } + extraBackends).join(QLatin1Char('\n')).toUtf8() + '\n');
    dll.close();
    QFile conf(d->dir.filePath(QStringLiteral("airscan.conf")));
    if (conf.open(QIODevice::WriteOnly))
        conf.write(QStringLiteral("[devices]\n\"%1\" = %2, eSCL\n\n[options]\ndiscovery = disable\n"
                                  "ws-discovery = off\n")
                       .arg(deviceName, emulator.url())
                       .toUtf8());
    conf.close();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(d->dir.path()));
}

// The variable is restored before the members go, so it does not point at the folder while that is
// being deleted.
EsclSaneConfig::~EsclSaneConfig()
{
    if (d->hadPrevious)
        qputenv("SANE_CONFIG_DIR", d->previous);
    else
        qunsetenv("SANE_CONFIG_DIR");
}

QString EsclSaneConfig::path() const
{
    return d->dir.path();
}
