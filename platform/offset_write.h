#pragma once

// How a write at a file offset goes to the system, on POSIX systems; one of
// the choices the program makes by word size, forced by tests.
namespace zorvek {

// kSystemCall: the plain pwrite64 system call, without the C library's
// cancellation bookkeeping, which a write per prime would pay each time.
// Right only where the ABI passes a 64-bit offset in one register (64-bit
// systems); 32-bit ABIs split it in two, on ARM and MIPS after a pad.
// kLibrary: the C library's pwrite, which knows how each ABI wants it.
enum class OffsetWrite { kSystemCall, kLibrary };

// Whether this system can write by way.
bool offset_write_supported(OffsetWrite way);

// The way appends take: kSystemCall where supported, unless set by use_offset_write.
OffsetWrite active_offset_write();

// Makes appends take way (for tests); it must be supported.
void use_offset_write(OffsetWrite way);

}  // namespace zorvek
