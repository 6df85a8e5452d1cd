// The FCB file functions: an FCB's file is opened through the drive table
// in the current folder of the FCB's drive and kept in the file table; the
// FCB holds its index (in its reserved bytes), size, current block and
// record, and record size.

#include "platform/machine/machine.h"

namespace dos {

void Machine::FcbFileService(uint8_t function) { Unsupported(0x21, function); }

}  // namespace dos
