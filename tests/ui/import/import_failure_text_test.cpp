#include "ui/import/image_import.h"

#include <gtest/gtest.h>

// The loader says what went wrong; the import box words it, the reader's own sentence quoted
// without its full stop.
TEST(ImportFailureDetail, EachKindHasItsFrenchText)
{
    const struct {
        Failure failure;
        QString text;
    } cases[] = {
        { fail(FailureKind::Unsupported, QStringLiteral(".GIF")),
            QStringLiteral("Le format \".GIF\" n'est pas supporté.") },
        { fail(FailureKind::AccessDenied, QStringLiteral("Permission denied")),
            QStringLiteral("Erreur retournée : \"Le fichier ne peut pas être ouvert\".") },
        { fail(FailureKind::TooLarge), QStringLiteral("Erreur retournée : \"Le fichier est trop volumineux\".") },
        { fail(FailureKind::OutOfMemory), QStringLiteral("Erreur retournée : \"Mémoire insuffisante\".") },
        { fail(FailureKind::Damaged, QStringLiteral("Image TIFF illisible : page 4 absente.")),
            QStringLiteral("Erreur retournée : \"Image TIFF illisible : page 4 absente\".") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(failureKindName(c.failure.kind));
        EXPECT_EQ(importFailureDetail(c.failure), c.text);
    }
}
