#pragma once

// The real dialogs behind TxxPrompts: TxxTaskDialog for messages, QFileDialog for file
// prompts, QColorDialog for colours and QPrintDialog for the printer set-up.

#include "ui/common/prompts.h"

class TxxQtPrompts : public TxxPrompts
{
public:
    TxxTaskAnswer showTask(const TxxTaskRequest &request) override;
    TxxFileAnswer askFile(const TxxFileRequest &request) override;
    TxxColorAnswer askColor(const TxxColorRequest &request) override;
    bool setupPrinter(QPrinter &printer, QWidget *owner) override;
};
