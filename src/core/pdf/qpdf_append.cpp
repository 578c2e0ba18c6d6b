#include "core/pdf/qpdf_append.h"

#include "core/pdf/pdf_error.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QString>

#include <memory>

namespace qpdfappend {
namespace {

[[noreturn]] void refuse(const QString &text)
{
    throw EPdfError(text, EPdfError::ForUser);
}

QString unreadable(const std::exception &e)
{
    return QStringLiteral("Le document PDF n'a pas pu être lu : %1").arg(QString::fromLocal8Bit(e.what()));
}

// Opens `bytes` without copying them; the library's messages are kept for the caller.
std::unique_ptr<QPDF> open(QByteArrayView bytes, const char *description)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(description, bytes.data(), size_t(bytes.size()));
    return pdf;
}

// The /Count of the root of the page tree, or -1.
long long treeCount(QPDF &pdf)
{
    QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle count = pages.isDictionary() ? pages.getKey("/Count") : QPDFObjectHandle::newNull();
    return count.isInteger() ? count.getIntValue() : -1;
}

// Reads every content stream and throws away what it finds: a stream the library cannot decode
// or parse is a damaged page.
class ContentChecker : public QPDFObjectHandle::ParserCallbacks
{
public:
    void handleObject(QPDFObjectHandle) override { }
    void handleEOF() override { }
};

void refuseDamaged(QPDF &pdf)
{
    if (!pdf.anyWarnings())
        return;
    const std::vector<QPDFExc> warnings = pdf.getWarnings();
    refuse(QStringLiteral("Le document PDF est endommagé (%1) : il n'a pas été modifié.")
               .arg(warnings.empty() ? QString() : QString::fromLocal8Bit(warnings.front().what())));
}

} // namespace

QByteArray appendPage(QByteArrayView document, QByteArrayView pagePdf, int *pagesBefore)
{
    std::unique_ptr<QPDF> pdf;
    try {
        pdf = open(document, "document");
    } catch (const QPDFExc &e) {
        if (e.getErrorCode() == qpdf_e_password)
            refuse(QStringLiteral("Le document PDF est protégé par un mot de passe : la page n'a pas été ajoutée."));
        refuse(unreadable(e));
    } catch (const std::exception &e) {
        refuse(unreadable(e));
    }
    if (pdf->isEncrypted())
        refuse(
            QStringLiteral("Le document PDF est protégé (chiffré) : la page n'a pas été ajoutée, pour ne pas retirer "
                           "sa protection."));

    std::shared_ptr<Buffer> written;
    int before = 0;
    try {
        QPDFPageDocumentHelper pages(*pdf);
        const std::vector<QPDFPageObjectHelper> existing = pages.getAllPages();
        before = int(existing.size());
        const long long counted = treeCount(*pdf);
        for (QPDFPageObjectHelper page : existing) {
            ContentChecker checker;
            try {
                page.parseContents(&checker);
            } catch (const std::exception &e) {
                refuse(QStringLiteral("Le document PDF est endommagé (%1) : il n'a pas été modifié.")
                           .arg(QString::fromLocal8Bit(e.what())));
            }
        }
        refuseDamaged(*pdf);
        if (counted != before)
            refuse(QStringLiteral("Le document PDF n'a pas été modifié : son arbre des pages annonce %1 pages et en "
                                  "contient %2.")
                       .arg(counted)
                       .arg(before));

        std::unique_ptr<QPDF> one = open(pagePdf, "page");
        const std::vector<QPDFPageObjectHelper> added = QPDFPageDocumentHelper(*one).getAllPages();
        if (added.size() != 1)
            refuse(QStringLiteral("La page à ajouter n'a pas pu être préparée."));
        pages.addPage(added.front(), false); // copied over from the other document

        QPDFWriter writer(*pdf);
        writer.setOutputMemory();
        // Streams are written with their data as read: no filter applied, none removed.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setPreserveUnreferencedObjects(true);
        writer.write();
        refuseDamaged(*pdf); // writing reads every object: a damaged one shows up here
        written = writer.getBufferSharedPointer();
    } catch (const EPdfError &) {
        throw;
    } catch (const std::exception &e) {
        refuse(unreadable(e));
    }

    QByteArray result(reinterpret_cast<const char *>(written->getBuffer()), qsizetype(written->getSize()));
    // Whatever went wrong above, the new file must hold the old pages and one more.
    try {
        std::unique_ptr<QPDF> check = open(result, "result");
        const long long got = QPDFPageDocumentHelper(*check).getAllPages().size();
        if (got != before + 1 || treeCount(*check) != got)
            refuse(QStringLiteral("Le document PDF n'a pas été modifié : l'ajout aurait donné %1 pages au lieu de %2.")
                       .arg(got)
                       .arg(before + 1));
    } catch (const EPdfError &) {
        throw;
    } catch (const std::exception &e) {
        refuse(QStringLiteral("Le document PDF n'a pas été modifié : le résultat ne se relit pas (%1).")
                   .arg(QString::fromLocal8Bit(e.what())));
    }
    if (pagesBefore)
        *pagesBefore = before;
    return result;
}

int pageCount(QByteArrayView document, QString *error)
{
    try {
        std::unique_ptr<QPDF> pdf = open(document, "document");
        const int pages = int(QPDFPageDocumentHelper(*pdf).getAllPages().size());
        // A count the library had to guess while repairing the file is no count.
        if (pdf->anyWarnings() || treeCount(*pdf) != pages) {
            if (error) {
                const std::vector<QPDFExc> warnings = pdf->getWarnings();
                *error
                    = warnings.empty() ? QStringLiteral("page tree") : QString::fromLocal8Bit(warnings.front().what());
            }
            return -1;
        }
        return pages;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return -1;
    }
}

} // namespace qpdfappend
