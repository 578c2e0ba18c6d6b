/*
 * Writes PDF files out of object bodies held as text. The two page builders list bodies in an
 * order that fixes their numbers, because references such as "2 0 R" are spelled out before any
 * numbering happens. assemble() then numbers the bodies from 1, notes where each starts and adds
 * the cross-reference table. The file writers chain these steps and report whether the bytes were
 * written.
 */
#include "convlib/test_pdf_builder.h"

#include <QFile>

namespace testpdf {

QByteArray build(const QVector<Page> &pages)
{
    // Objects: 1 catalog, 2 page tree, then per page: page object and content stream.
    QVector<QByteArray> objects;
    objects << QByteArray("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    // Each page takes two numbers: page i is object 3 + 2i and its content stream 4 + 2i, so the
    // third page (i = 2) is object 7 and draws from object 8.
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    for (int i = 0; i < pages.size(); ++i) {
        const Page &p = pages[i];
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(p.widthPt) + " "
            + QByteArray::number(p.heightPt) + "] /Contents " + QByteArray::number(4 + 2 * i) + " 0 R";
        if (p.rotate != 0)
            page += " /Rotate " + QByteArray::number(p.rotate);
        page += " >>";
        objects << page;
        // PDF heights run upwards from the bottom edge, so the square's lower edge sits at
        // heightPt - 72: 720 on a page 792 points high.
        const QByteArray square = "0 0 0 rg 0 " + QByteArray::number(p.heightPt - 72) + " 72 72 re f\n";
        objects << "<< /Length " + QByteArray::number(square.size()) + " >>\nstream\n" + square + "endstream";
    }
    return assemble(objects);
}

QByteArray assemble(const QVector<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QVector<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object's header is added: a table entry has to point at the "N 0 obj"
        // line itself.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The count includes the free entry 0. Entries must be exactly 20 bytes long, hence the space
    // before each line end.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray buildEndlessDrawing(int depth)
{
    const auto stream = [](const QByteArray &dictionary, const QByteArray &content) {
        return "<< " + dictionary + " /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
            + "\nendstream";
    };
    // 1 catalog, 2 page tree, 3 page, 4 its content, then the forms from 5: each draws the next
    // one twice, the last one draws a line.
    QVector<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
            << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
               " /Resources << /XObject << /F 5 0 R >> >> >>"
            << stream(QByteArray(), "/F Do");
    // Form number `level` is object 5 + level and draws object 6 + level. With a depth of 3,
    // objects 5 and 6 draw the next one and object 7 strokes the line. The depth must be at least
    // 1, as the page names object 5.
    for (int level = 0; level < depth; ++level) {
        const QByteArray form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
        if (level + 1 < depth)
            objects << stream(form + " /Resources << /XObject << /F " + QByteArray::number(6 + level) + " 0 R >> >>",
                "/F Do 1 0 0 1 0.5 0.5 cm /F Do");
        else
            objects << stream(form, "0 0 m 600 780 l S");
    }
    return assemble(objects);
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure too.
    return file.write(bytes) == bytes.size();
}

bool write(const QString &path, const QVector<Page> &pages)
{
    return writeBytes(path, build(pages));
}

bool writeLetter(const QString &path, int count)
{
    return write(path, QVector<Page>(count, Page {}));
}

} // namespace testpdf
