#include "vlcnv.h"

#include "pdf_page_converter.h"

#include <QFile>

#include <cstring>

extern "C" VLCNV_API uint8_t VLCNV_CALL VL00NPDF_ConvertPDF(
    char *fileName, int32_t *pageNo, void **bitmap, char *message)
{
    if (message)
        message[0] = '\0';
    if (!fileName || !pageNo || !bitmap || !message) {
        vlcnv::copyUtf8(QStringLiteral("Paramètres de conversion manquants"), message, VLCNV_MESSAGE_SIZE);
        return VLCNV_ERROR;
    }

    // The caller's buffer holds at most VLCNV_FILENAME_SIZE bytes: never read past it.
    const QByteArray given(fileName, qsizetype(strnlen(fileName, VLCNV_FILENAME_SIZE - 1)));
    const vlcnv::ConvertOutcome outcome = vlcnv::convertPdfPage(QFile::decodeName(given), *pageNo);

    vlcnv::copyUtf8(outcome.message, message, VLCNV_MESSAGE_SIZE);
    if (outcome.code == VLCNV_OK) {
        // Its length was checked against the buffer before the file was read.
        const QByteArray fullName = QFile::encodeName(outcome.fileName);
        std::memcpy(fileName, fullName.constData(), size_t(fullName.size()));
        fileName[fullName.size()] = '\0';
        *pageNo = outcome.pageNo;
        *bitmap = outcome.bitmap;
    }
    return outcome.code;
}
