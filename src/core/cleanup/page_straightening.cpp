/*
 * Measures a page's skew and either copies the page or turns it back by that angle, reporting both
 * stages as one progress run. The caller gets the estimate in both cases.
 */
#include "core/cleanup/page_straightening.h"

#include "core/cleanup/free_rotation.h"

#include <cmath>

bool skewNeedsTurning(const TSkewEstimate &skew)
{
    return skew.found && std::abs(skew.degrees) >= kMinSkewDegrees;
}

Result<TSkewEstimate> StraightenPage(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress)
{
    if (source.isNull())
        return fail(FailureKind::Refused, QStringLiteral("empty page"));
    // Half of the measure reports 20 overall; half of the turn below reports 70.
    const auto measureProgress = [&](int p) { return !progress || progress(p * 40 / 100); };
    Result<TSkewEstimate> skew = FindSkew(source, measureProgress);
    if (!skew)
        return skew;
    if (!skewNeedsTurning(*skew)) {
        dest.assignDeepCopy(source);
        if (dest.isNull())
            return fail(FailureKind::TooLarge, QStringLiteral("out of memory"));
        if (progress && !progress(100))
            return fail(FailureKind::Cancelled);
        return skew;
    }
    const auto turnProgress = [&](int p) { return !progress || progress(40 + p * 60 / 100); };
    // Skew is positive clockwise, so the sign is reversed: a page at +2 is turned by -2.
    const Outcome turned = RotatePage(source, dest, -skew->degrees, TRotationFrame::KeepSize, turnProgress);
    if (!turned)
        return turned.failure();
    return skew;
}
