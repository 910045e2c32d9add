// The core's transient part, unusable from EXEC to the end of the run.
#ifndef PLATFORM_MODEL_TRANSIENT_PART_H
#define PLATFORM_MODEL_TRANSIENT_PART_H

namespace model {

void take_transient_part();
void give_back_transient_part();
bool transient_part_taken();

}  // namespace model

#endif
