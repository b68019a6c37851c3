// The services a lesson, game or dictionary screen is handed, as the program has them.
#pragma once

#include "screens/feedback/PracticeServices.h"

namespace varnolt {

class AppContext;

PracticeServices servicesOf(AppContext& program);

}  // namespace varnolt
