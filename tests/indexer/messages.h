// kalmidx's console messages as the tests expect them, made from their
// Korean text here rather than copied from the program's bytes.
#pragma once
#include <iconv.h>

#include <string>

inline std::string ks(const std::string& utf8)
{
    iconv_t cd = iconv_open("EUC-KR", "UTF-8");
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = &out[0];
    size_t out_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    if (r == size_t(-1) || in_left != 0) return "<not KS code>";
    out.resize(out.size() - out_left);
    return out;
}

inline std::string msg_building() { return ks("인덱스 파일을 만드는 중입니다..") + ks("잠시만 기다리십시오.."); }
inline std::string msg_ask_stop() { return ks("중지 하시겠읍니까 ? (y/n)\n"); }
inline std::string msg_stopped() { return ks("중지 되었습니다... \n"); }
inline std::string msg_press_any_key() { return ks("아무키나 누르세요 \n"); }
inline std::string msg_not_found() { return "\n\n [001] Dic file not found!!!\n\n"; }
