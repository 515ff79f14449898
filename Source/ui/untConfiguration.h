// The configuration window. Its pages arrive with their own work; until
// then opening it changes nothing and answers "cancelled".
#pragma once

#include "untValidate.h"

class TfrmConfiguration final : public IConfigurationWindow {
public:
    [[nodiscard]] int ShowModal() override { return CONFIG_RESULT_CANCEL; }
};
