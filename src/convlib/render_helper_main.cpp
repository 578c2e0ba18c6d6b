// vellumio-pdf-render: renders pages of PDF files for the vlcnv library, in a process of its own
// so that the library can stop it past its deadline and cap its memory, and so that a crash of
// the PDF engine ends this process only. It speaks the exchange of page_render_protocol.h on its
// standard input and output, one request after another, until its input ends.

#include "child_process_platform.h"
#include "page_render_protocol.h"
#include "page_tree_check.h"
#include "single_image_page.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QThreadPool>

#include <qpdf/QPDF.hh>

#include <cstring>
#include <memory>
#include <new>

namespace {

using namespace vlcnv::render;

class Channel
{
public:
    bool open()
    {
        vlcnv::platform::useBinaryStandardStreams();
        return m_in.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered)
            && m_out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool read(void *data, qint64 size)
    {
        auto *bytes = static_cast<char *>(data);
        while (size > 0) {
            const qint64 got = m_in.read(bytes, size);
            if (got <= 0)
                return false;
            bytes += got;
            size -= got;
        }
        return true;
    }
    template <typename T> bool read(T &value) { return read(&value, sizeof value); }

    bool write(const void *data, qint64 size)
    {
        const auto *bytes = static_cast<const char *>(data);
        while (size > 0) {
            const qint64 put = m_out.write(bytes, size);
            if (put <= 0)
                return false;
            bytes += put;
            size -= put;
        }
        return true;
    }
    template <typename T> bool write(const T &value) { return write(&value, sizeof value); }

private:
    QFile m_in;
    QFile m_out;
};

// The engine leaves the paper transparent: lays each premultiplied pixel on white, in place.
// Over white, c + (255 - a) is exactly what a source-over drawing gives.
void layOnWhite(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 p = line[x];
            const quint32 paper = 255 - (p >> 24);
            line[x] = 0xff000000u | ((((p >> 16) & 0xff) + paper) << 16) | ((((p >> 8) & 0xff) + paper) << 8)
                | ((p & 0xff) + paper);
        }
    }
}

// The file loaded last, kept for the requests that name it again while it stays as it was.
struct LoadedFile {
    QString name;
    QByteArray identity;
    std::unique_ptr<QPdfDocument> document;
    // The same file as the PDF library reads it, for the pages drawn without the engine; nothing
    // when that library could not read it, or does not see the pages the engine sees.
    std::unique_ptr<QPDF> structure;
};

// Whether both readers see the same pages: a repaired or unusual file may be read two ways.
bool samePages(QPDF &structure, QPdfDocument &document)
{
    try {
        return !structure.anyWarnings() && structure.getAllPages().size() == size_t(document.pageCount());
    } catch (const std::exception &) {
        return false;
    }
}

enum class Served {
    Done, // the exchange ended as the protocol says: the next request may come
    ChannelFailed, // the library's end is gone, or broke the protocol
};

// Page `index` at `size`: drawn here when it is a single photograph, by the engine otherwise (then
// in Format_ARGB32_Premultiplied, the paper left transparent). Null when its pixels could not be had.
QImage renderPage(LoadedFile &loaded, int index, QSize size)
{
    // Neither call throws: a page they cannot draw, for want of memory too, is left to the engine,
    // which tells whether it fits at all.
    if (loaded.structure) {
        if (const auto photo = findSingleImagePage(*loaded.structure, index, loaded.document->pagePointSize(index))) {
            QImage drawn = drawSingleImagePage(*photo, size);
            if (!drawn.isNull())
                return drawn;
        }
    }
    return loaded.document->render(index, size);
}

// The page and size requests of one loaded file.
Served servePage(Channel &channel, LoadedFile &loaded)
{
    QPdfDocument &document = *loaded.document;
    qint32 page = 0;
    if (!channel.read(page))
        return Served::ChannelFailed;
    if (page == 0)
        return Served::Done;
    const int index = page - 1;
    const QSizeF points = index >= 0 && index < document.pageCount() ? document.pagePointSize(index) : QSizeF();
    if (!points.isValid())
        return channel.write(qint32(kStatusBadPage)) ? Served::Done : Served::ChannelFailed;
    if (!channel.write(qint32(kStatusOk)) || !channel.write(double(points.width()))
        || !channel.write(double(points.height())))
        return Served::ChannelFailed;

    qint32 width = 0, height = 0;
    if (!channel.read(width) || !channel.read(height))
        return Served::ChannelFailed;
    if (width <= 0 || height <= 0)
        return Served::Done;
    QImage rendered;
    try {
        rendered = renderPage(loaded, index, QSize(width, height));
    } catch (const std::bad_alloc &) {
        return channel.write(qint32(kStatusOutOfMemory)) ? Served::Done : Served::ChannelFailed;
    }
    if (rendered.isNull() || rendered.size() != QSize(width, height)) {
        // The engine gives a null image when its pixels could not be had.
        const bool outOfMemory = rendered.isNull() && QImage(width, height, QImage::Format_ARGB32).isNull();
        return channel.write(qint32(outOfMemory ? kStatusOutOfMemory : kStatusRenderFailed)) ? Served::Done
                                                                                             : Served::ChannelFailed;
    }
    if (rendered.format() != QImage::Format_RGB32) {
        if (rendered.format() != QImage::Format_ARGB32_Premultiplied)
            rendered = std::move(rendered).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        layOnWhite(rendered);
    }
    if (!channel.write(qint32(kStatusOk)))
        return Served::ChannelFailed;
    const qint64 lineBytes = qint64(width) * 4;
    if (rendered.bytesPerLine() == lineBytes)
        return channel.write(rendered.constBits(), lineBytes * height) ? Served::Done : Served::ChannelFailed;
    for (int y = 0; y < height; ++y)
        if (!channel.write(rendered.constScanLine(y), lineBytes))
            return Served::ChannelFailed;
    return Served::Done;
}

Served serveRequest(Channel &channel, LoadedFile &loaded)
{
    quint32 magic = 0;
    qint32 nameBytes = 0;
    if (!channel.read(magic) || magic != kRequestMagic || !channel.read(nameBytes) || nameBytes <= 0
        || nameBytes > kMaxNameBytes)
        return Served::ChannelFailed;
    QByteArray name(nameBytes, Qt::Uninitialized);
    if (!channel.read(name.data(), nameBytes))
        return Served::ChannelFailed;
    const QString fileName = QString::fromUtf8(name);

    const QByteArray identity = vlcnv::platform::fileIdentity(fileName);
    if (!loaded.document || identity.isEmpty() || loaded.name != fileName || loaded.identity != identity) {
        // The file before is let go first: two documents would share the memory cap.
        loaded = LoadedFile();
        std::unique_ptr<QPDF> structure = readStructure(QFile::encodeName(fileName));
        if (structure && checkPageTree(*structure) == PageTree::LoopsToNoPage)
            return channel.write(qint32(kStatusPageTreeLoops)) && channel.write(qint32(0)) ? Served::Done
                                                                                           : Served::ChannelFailed;
        auto document = std::make_unique<QPdfDocument>();
        const QPdfDocument::Error error = document->load(fileName);
        if (error != QPdfDocument::Error::None)
            return channel.write(qint32(kStatusLoadFailed)) && channel.write(qint32(error)) ? Served::Done
                                                                                            : Served::ChannelFailed;
        if (structure && !samePages(*structure, *document))
            structure.reset();
        loaded = LoadedFile { fileName, identity, std::move(document), std::move(structure) };
    }
    if (!channel.write(qint32(kStatusOk)) || !channel.write(qint32(loaded.document->pageCount())))
        return Served::ChannelFailed;
    return servePage(channel, loaded);
}

int serve(Channel &channel)
{
    LoadedFile loaded;
    // Ends when the library closes its end (read fails at the start of a request).
    while (serveRequest(channel, loaded) == Served::Done) { }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The image conversions after drawing run on one pool thread per processor, each with the
    // system's default stack (8 MB of address space): on a machine with many processors their
    // stacks alone would take half of the memory cap this process runs under.
    QThreadPool::globalInstance()->setStackSize(1024 * 1024);
    Channel channel;
    if (!channel.open())
        return 3;
    // Past its input's end, the library is gone or has given this process up: even mid-page.
    vlcnv::platform::endWhenInputCloses();
    return serve(channel);
}
