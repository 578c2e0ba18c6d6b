#pragma once

// The real dialogs behind TxxPrompts: TxxTaskDialog for messages and QFileDialog for file
// prompts.

#include "ui/common/prompts.h"

class TxxQtPrompts : public TxxPrompts
{
public:
    TxxTaskAnswer showTask(const TxxTaskRequest &request) override;
    TxxFileAnswer askFile(const TxxFileRequest &request) override;
};
