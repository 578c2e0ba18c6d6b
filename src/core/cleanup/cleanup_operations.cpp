/*
 * Wraps the page-cleaning functions as closures of one common shape. A factory only captures its
 * settings; the page work happens when the returned operation is called with a source and a
 * destination. Success gives an empty Outcome, and a failure goes through wordedCleanupFailure, so
 * it leaves with its kind and a French sentence.
 */
#include "core/cleanup/cleanup_operations.h"

#include "core/cleanup/border_trim.h"
#include "core/cleanup/free_rotation.h"
#include "core/cleanup/page_straightening.h"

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

Failure wordedCleanupFailure(const Failure &failure)
{
    // Refused and TooLarge lose their technical detail here; the kinds worded with %1 carry it on
    // inside the sentence.
    return fail(failure.kind, cleanupFailureText(failure));
}

TPageOperation straightenOperation(std::shared_ptr<TSkewEstimate> found)
{
    return [found](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress) -> Outcome {
        const Result<TSkewEstimate> skew = StraightenPage(source, dest, progress);
        if (!skew)
            return wordedCleanupFailure(skew.failure());
        // Written only after success: a failed or cancelled run leaves the earlier estimate in
        // place.
        if (found)
            *found = *skew;
        return {};
    };
}

TPageOperation freeRotationOperation(int tenthsOfDegree)
{
    return [tenthsOfDegree](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress) -> Outcome {
        // Dividing by 10.0 keeps the fraction: 15 gives 1.5 degrees, where an integer division
        // would give 1.
        const Outcome turned = RotatePage(source, dest, tenthsOfDegree / 10.0, TRotationFrame::FitWhole, progress);
        if (!turned)
            return wordedCleanupFailure(turned.failure());
        return {};
    };
}

TPageOperation trimBordersOperation()
{
    return [](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress) -> Outcome {
        const Result<QRect> area = TrimBorders(source, dest, progress);
        if (!area)
            return wordedCleanupFailure(area.failure());
        return {};
    };
}

TPageOperation uprightOperation(std::shared_ptr<TOrientationDetector> detector)
{
    return [detector](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress) -> Outcome {
        // The captured pointer keeps the detector alive as long as the operation, and must not be
        // null.
        const Result<TPageOrientation> orientation = UprightPage(*detector, source, dest, progress);
        if (!orientation)
            return wordedCleanupFailure(orientation.failure());
        return {};
    };
}
