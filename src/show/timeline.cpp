#include "show.h"

namespace show {

// The scenes take their places here as they are written.
void runTimeline() {}

}  // namespace show
