// Renders the application's SVG icon into the PNG files of the icon theme's fixed sizes.
// Usage: render_icon ICON.svg OUTPUT_DIR NAME SIZE... writes OUTPUT_DIR/<S>x<S>/apps/NAME.png.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Checks the argument count and the SVG first, then takes the sizes in order, drawing each from
// the vector image onto its own transparent canvas. The first bad size or failed write ends the
// run, and icons already written stay on disk. Exit code 2 means bad arguments, 1 an unreadable
// SVG or a failed write.
int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: render_icon ICON.svg OUTPUT_DIR NAME SIZE...\n");
        return 2;
    }
    // Must precede QGuiApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "render_icon: bad size %s\n", argv[i]);
            return 2;
        }
        // arg() replaces both %1 markers, so 48 gives 48x48/apps.
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        if (!output.mkpath(folder) || !image.save(output.filePath(folder + QLatin1Char('/') + name + ".png"))) {
            std::fprintf(stderr, "render_icon: cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    return 0;
}
