#include "convlib/test_pdf_builder.h"

#include <QFile>

namespace testpdf {

QByteArray build(const QVector<Page> &pages)
{
    // Objects: 1 catalog, 2 page tree, then per page: page object and content stream.
    QVector<QByteArray> objects;
    objects << QByteArray("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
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
        const QByteArray square = "0 0 0 rg 0 " + QByteArray::number(p.heightPt - 72) + " 72 72 re f\n";
        objects << "<< /Length " + QByteArray::number(square.size()) + " >>\nstream\n" + square + "endstream";
    }

    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QVector<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool write(const QString &path, const QVector<Page> &pages)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = build(pages);
    return file.write(bytes) == bytes.size();
}

bool writeLetter(const QString &path, int count)
{
    return write(path, QVector<Page>(count, Page {}));
}

} // namespace testpdf
