// kalmidx's console messages as the tests expect them, made from their
// Korean text here rather than copied from the program's bytes.
#pragma once
#include <string>

#include "tests/support/bytes.h"

inline std::string msg_building() { return ks("인덱스 파일을 만드는 중입니다..") + ks("잠시만 기다리십시오.."); }
inline std::string msg_ask_stop() { return ks("중지 하시겠읍니까 ? (y/n)\n"); }
inline std::string msg_stopped() { return ks("중지 되었습니다... \n"); }
inline std::string msg_press_any_key() { return ks("아무키나 누르세요 \n"); }
inline std::string msg_not_found() { return "\n\n [001] Dic file not found!!!\n\n"; }
