// placeholder until the loopback backend lands
namespace qz::dev {}
