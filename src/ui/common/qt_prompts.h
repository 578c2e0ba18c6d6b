#pragma once

// The real dialogs behind TxxPrompts: TxxTaskDialog for messages, QFileDialog for file
// prompts and QColorDialog for colours.

#include "ui/common/prompts.h"

class TxxQtPrompts : public TxxPrompts
{
public:
    TxxTaskAnswer showTask(const TxxTaskRequest &request) override;
    TxxFileAnswer askFile(const TxxFileRequest &request) override;
    TxxColorAnswer askColor(const TxxColorRequest &request) override;
};
