// Serves a folder on a free loopback port until it is killed; prints the
// port on the first line of standard output. The real program's checks use it
// as the project's web site.
#include <httplib.h>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: StaticSite <folder>\n";
        return 2;
    }
    httplib::Server server;
    if (!server.set_mount_point("/", argv[1])) {
        std::cerr << "StaticSite: no folder " << argv[1] << "\n";
        return 1;
    }
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::cout << port << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
