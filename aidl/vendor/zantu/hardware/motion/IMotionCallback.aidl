package vendor.zantu.hardware.motion;

import vendor.zantu.hardware.motion.Motions_event_t;

interface IMotionCallback {
    void onMotionupdated(in Motions_event_t event);
}
