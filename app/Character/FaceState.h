#pragma once

namespace brindo {

// The character's expression.
enum class FaceState {
    focused,
    done,     // the happy face
    sleepy,
    overtime,
};

} // namespace brindo
