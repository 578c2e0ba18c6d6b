#pragma once

class QWidget;

// The look every frame tool shares: the user-interface font at 8 points.
void SetToolFont(QWidget *window);
// Places `window` in the middle of its screen (the primary one when it has none yet).
void CenterOnScreen(QWidget *window);
