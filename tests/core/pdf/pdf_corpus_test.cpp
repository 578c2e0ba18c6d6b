#include "pdf_reader_fuzz_body.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Every seed of the fuzzer's corpus (and every crash input kept as a regression file) goes
// through the fuzzer's own checks; a fault aborts the test program.
TEST(PdfCorpus, EverySeedIsReadWithoutFault)
{
    const QDir corpus(QStringLiteral(VL_FUZZ_CORPUS));
    const QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(seeds.size(), 10) << "corpus folder " << corpus.path().toStdString();
    for (const QString &name : seeds) {
        SCOPED_TRACE(name.toStdString());
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        fuzzPdfReader(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    }
}
