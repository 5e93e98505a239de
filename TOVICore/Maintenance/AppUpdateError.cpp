/*
 * Turns each failure of the update code into a kind plus a ready Chinese message for the user,
 * with an HTTP status or a detail text where the kind has one. The constructor is private, so
 * other code gets its errors from the factories below.
 */
#include "TOVICore/Maintenance/AppUpdateError.h"

namespace tovi {

AppUpdateError::AppUpdateError(Kind kind, std::string description, int status, std::string detail)
    : Error(std::move(description)), kind_(kind), status_(status), detail_(std::move(detail)) {}

AppUpdateError AppUpdateError::badResponse(int status) {
    return AppUpdateError(Kind::badResponse, "更新服务器返回 " + std::to_string(status), status);
}

AppUpdateError AppUpdateError::untrustedPackage(const std::string& detail) {
    // The detail is stored apart from the message because equality compares it, while the message
    // text is not compared.
    return AppUpdateError(Kind::untrustedPackage, "安装包签名不可信：" + detail, 0, detail);
}

AppUpdateError AppUpdateError::noInstaller() { return AppUpdateError(Kind::noInstaller, "此版本没有安装包"); }

AppUpdateError AppUpdateError::checksumMismatch() {
    return AppUpdateError(Kind::checksumMismatch, "安装包校验失败（SHA-256 不一致），已删除");
}

AppUpdateError AppUpdateError::untrustedManifest() {
    return AppUpdateError(Kind::untrustedManifest, "版本清单签名校验失败，已忽略");
}

AppUpdateError AppUpdateError::insecureRedirect(const std::string& address) {
    return AppUpdateError(Kind::insecureRedirect, "更新服务器把请求重定向到不加密的地址 " + address + "，已拒绝", 0, address);
}

} // namespace tovi
