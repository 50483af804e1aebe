#pragma once

#include <QByteArray>

// The processor identifiers of the machine, as a listing of one heading line "ProcessorId" followed by
// one line per physical processor with its identifier: 16 upper-case hexadecimal digits, the EDX and
// then the EAX register of CPUID leaf 1. Where CPUID is not available the listing is empty.
namespace Platform {

QByteArray processorIdText();

} // namespace Platform
