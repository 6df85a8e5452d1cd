// SPDX-License-Identifier: GPL-2.0-or-later
// The ground of the groups of INT 21h calls, from the DOS kernel's parts.

#include "platform/loader/machine/dos/dos_group.h"

#include "platform/loader/machine/dos/dos_kernel.h"

namespace dos {

// Binds each group to the parts of the one kernel, so all groups share the same registers, state
// and file table. The kernel builds its groups as its own members, so the references copied here
// must be declared before them there.
DosGroup::DosGroup(DosKernel& kernel)
    : kernel_(kernel),
      drives_(kernel.drives_),
      mem_(kernel.mem_),
      regs_(kernel.regs_),
      bios_(kernel.bios_),
      console_(kernel.console_),
      host_(kernel.host_),
      dos_(kernel.state_),
      blocks_(kernel.blocks_),
      files_(kernel.files_) {}

// The code also stays in last_error, which Succeed does not clear.
void DosGroup::Fail(int code) {
  dos_.last_error = static_cast<uint16_t>(code);
  regs_.SetR(CpuReg::kAx, static_cast<uint16_t>(code));
  regs_.SetCarry(true);
}

// Other groups are reached through the kernel at call time, as some are built after this one.
ConsoleCalls& DosGroup::ConsoleIo() { return kernel_.console_calls_; }
LineInput& DosGroup::Line() { return kernel_.line_input_; }
CriticalErrors& DosGroup::CriticalHandling() { return kernel_.critical_; }
ProcessCalls& DosGroup::Process() { return kernel_.process_; }
MediaIdCalls& DosGroup::MediaIds() { return kernel_.media_id_calls_; }
CountryCalls& DosGroup::Countries() { return kernel_.country_calls_; }
DosTables& DosGroup::Tables() { return kernel_.tables_; }
const ExecHook& DosGroup::LoaderExec() const { return kernel_.exec_; }

}  // namespace dos
