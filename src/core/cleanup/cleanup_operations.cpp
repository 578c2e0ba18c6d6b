#include "core/cleanup/cleanup_operations.h"

#include "core/cleanup/border_trim.h"
#include "core/cleanup/free_rotation.h"
#include "core/cleanup/page_straightening.h"

namespace {

// The older result convention of TPageOperation, from a failure.
TxxResult legacy(const Failure &failure, QString *error)
{
    if (error)
        *error = cleanupFailureText(failure);
    return failure.legacyResult();
}

} // namespace

QString cleanupFailureText(const Failure &failure)
{
    switch (failure.kind) {
    case FailureKind::Cancelled:
        return {};
    case FailureKind::Refused:
        return QStringLiteral("L'image à traiter est vide.");
    case FailureKind::TooLarge:
        return QStringLiteral("Mémoire insuffisante pour traiter l'image.");
    case FailureKind::Unavailable:
        return QStringLiteral("La détection de l'orientation n'est pas disponible : %1").arg(failure.detail);
    default:
        return QStringLiteral("Le traitement de l'image a échoué : %1").arg(failure.detail);
    }
}

TPageOperation straightenOperation(std::shared_ptr<TSkewEstimate> found)
{
    return [found](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress, QString *error) {
        const Result<TSkewEstimate> skew = StraightenPage(source, dest, progress);
        if (!skew)
            return legacy(skew.failure(), error);
        if (found)
            *found = *skew;
        return xxresOK;
    };
}

TPageOperation freeRotationOperation(int tenthsOfDegree)
{
    return
        [tenthsOfDegree](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress, QString *error) {
            const Outcome turned = RotatePage(source, dest, tenthsOfDegree / 10.0, TRotationFrame::FitWhole, progress);
            return turned ? xxresOK : legacy(turned.failure(), error);
        };
}

TPageOperation trimBordersOperation()
{
    return [](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress, QString *error) {
        const Result<QRect> area = TrimBorders(source, dest, progress);
        return area ? xxresOK : legacy(area.failure(), error);
    };
}

TPageOperation uprightOperation(std::shared_ptr<TOrientationDetector> detector)
{
    return [detector](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress, QString *error) {
        const Result<TPageOrientation> orientation = UprightPage(*detector, source, dest, progress);
        return orientation ? xxresOK : legacy(orientation.failure(), error);
    };
}
