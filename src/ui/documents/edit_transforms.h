#pragma once

#include "ui/documents/document_edits.h"

// The image transforms behind each edit command, with the parameters of the commands.
TEditTransform RotateTransform(int angle);
TEditTransform FlipTransform(TFlipAxis axis);
TEditTransform BrightnessTransform(bool up);
TEditTransform ContrastTransform(bool up);
TEditTransform FilterTransform(TEditFilter filter);
TEditTransform ResizeTransform(int width, int height);
