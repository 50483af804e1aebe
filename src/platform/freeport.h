#pragma once

// A TCP port nobody holds at the moment of asking.
namespace Platform {

// The first port from `first` to `first + count - 1`, in rising order, that an IPv4 stream socket could
// be bound to on 127.0.0.1, ports left in TIME_WAIT counting as free; the socket is closed again at once,
// so nothing reserves the port afterwards. -1 when none could be bound.
int findBindablePort(int first, int count);

} // namespace Platform
