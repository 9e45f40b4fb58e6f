// Stand-in for the phone, built only with -DVORMA_PACKAGING_DUMMY=ON while the real
// program does not exist yet. It links what the phone links so that the package's
// library dependencies can be checked.
#include <gsm.h>
#include <libv4l2.h>

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTcpSocket>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTcpSocket socket;
    const auto inputs = QMediaDevices::audioInputs();
    gsm coder = gsm_create();
    gsm_destroy(coder);
    return v4l2_fd_open(-1, 0) < 0 && inputs.isEmpty() ? 0 : 1;
}
