// vellumio-pdf-render: renders one page of a PDF file for the vlcnv library, in a process of
// its own so that the library can stop it past its deadline and cap its memory, and so that a
// crash of the PDF engine ends this process only. It speaks the exchange of
// page_render_protocol.h on its standard input and output.

#include "child_process_platform.h"
#include "page_render_protocol.h"
#include "page_tree_check.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QThreadPool>

#include <cstring>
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

int serve(Channel &channel)
{
    quint32 magic = 0;
    qint32 nameBytes = 0;
    if (!channel.read(magic) || magic != kRequestMagic || !channel.read(nameBytes) || nameBytes <= 0
        || nameBytes > kMaxNameBytes)
        return 3;
    QByteArray name(nameBytes, Qt::Uninitialized);
    if (!channel.read(name.data(), nameBytes))
        return 3;

    if (checkPageTree(QFile::encodeName(QString::fromUtf8(name))) == PageTree::LoopsToNoPage) {
        channel.write(qint32(kStatusPageTreeLoops));
        channel.write(qint32(0));
        return 0;
    }
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(QString::fromUtf8(name));
    if (error != QPdfDocument::Error::None) {
        channel.write(qint32(kStatusLoadFailed));
        channel.write(qint32(error));
        return 0;
    }
    if (!channel.write(qint32(kStatusOk)) || !channel.write(qint32(document.pageCount())))
        return 3;

    qint32 page = 0;
    if (!channel.read(page) || page == 0)
        return 0;
    const int index = page - 1;
    const QSizeF points = index >= 0 && index < document.pageCount() ? document.pagePointSize(index) : QSizeF();
    if (!points.isValid()) {
        channel.write(qint32(kStatusBadPage));
        return 0;
    }
    if (!channel.write(qint32(kStatusOk)) || !channel.write(double(points.width()))
        || !channel.write(double(points.height())))
        return 3;

    qint32 width = 0, height = 0;
    if (!channel.read(width) || !channel.read(height) || width <= 0 || height <= 0)
        return 0;
    QImage rendered;
    try {
        rendered = document.render(index, QSize(width, height));
    } catch (const std::bad_alloc &) {
        channel.write(qint32(kStatusOutOfMemory));
        return 0;
    }
    if (rendered.isNull() || rendered.size() != QSize(width, height)) {
        // The engine gives a null image when its pixels could not be had.
        const bool outOfMemory = rendered.isNull() && QImage(width, height, QImage::Format_ARGB32).isNull();
        channel.write(qint32(outOfMemory ? kStatusOutOfMemory : kStatusRenderFailed));
        return 0;
    }
    if (rendered.format() != QImage::Format_ARGB32_Premultiplied)
        rendered = std::move(rendered).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    layOnWhite(rendered);
    if (!channel.write(qint32(kStatusOk)))
        return 3;
    for (int y = 0; y < height; ++y)
        if (!channel.write(rendered.constScanLine(y), qint64(width) * 4))
            return 3;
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
    return serve(channel);
}
