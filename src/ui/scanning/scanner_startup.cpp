/*
 * Reduces the result of the service's initialisation to a plain success or failure.
 */
#include "ui/scanning/scanner_startup.h"

#include "core/scanning/acquisition_service.h"

bool InitScanningService(AcquisitionService &service, const QString &appVersion)
{
    return service.initialize(QStringLiteral("Vellumio"), QStringLiteral("Vellumio"), appVersion, true).ok();
}
