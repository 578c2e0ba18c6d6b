/*
 * Checks Result, which carries a value or a failure, and Outcome, which carries no value. Two
 * small functions return successes and failures of several kinds, and the tests read back the
 * kind, the detail and the older three-way result code.
 */
#include "core/common/result.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A plain list converts to a success and fail() to a failure, so callers see one type.
Result<QStringList> splitNonEmpty(const QString &text)
{
    if (text.isEmpty())
        return fail(FailureKind::Refused);
    if (text.contains(QLatin1Char('\0')))
        return fail(FailureKind::Damaged, QStringLiteral("NUL at %1").arg(text.indexOf(QLatin1Char('\0'))));
    return text.split(QLatin1Char(','));
}

// Negative is cancelled, zero is not found, anything above succeeds.
Outcome check(int n)
{
    if (n < 0)
        return fail(FailureKind::Cancelled);
    if (n == 0)
        return fail(FailureKind::NotFound, QStringLiteral("zero"));
    return Done {};
}

} // namespace

TEST(Result, HoldsTheValueOrTheFailureWithItsKindAndDetail)
{
    const auto parts = splitNonEmpty(QStringLiteral("a,b"));
    ASSERT_TRUE(parts.ok());
    EXPECT_EQ(*parts, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(parts->size(), 2);
    EXPECT_EQ(parts.legacyResult(), xxresOK);

    // The NUL follows one letter, hence position 1 in the detail.
    const auto damaged = splitNonEmpty(QStringLiteral("a") + QChar(0));
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.kind(), FailureKind::Damaged);
    EXPECT_EQ(damaged.detail(), QStringLiteral("NUL at 1"));
    EXPECT_TRUE(damaged.failure().isError());
    EXPECT_EQ(damaged.legacyResult(), xxresERROR);

    // A refusal is neither an error nor a cancellation, though it shares the latter's old code.
    const auto refused = splitNonEmpty(QString());
    EXPECT_FALSE(refused.failure().isError());
    EXPECT_EQ(refused.legacyResult(), xxresKO);
    EXPECT_FALSE(refused.cancelled());
}

TEST(Result, OutcomeWithoutValue)
{
    EXPECT_TRUE(check(3).ok());
    EXPECT_EQ(check(3).legacyResult(), xxresOK);
    EXPECT_TRUE(check(-1).cancelled());
    EXPECT_EQ(check(-1).legacyResult(), xxresKO);
    EXPECT_EQ(check(0).kind(), FailureKind::NotFound);
    EXPECT_EQ(check(0).legacyResult(), xxresERROR);
    EXPECT_STREQ(failureKindName(check(0).kind()), "NotFound");
}
