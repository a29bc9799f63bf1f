package vendor.zantu.hardware.motion;

import vendor.zantu.hardware.motion.IMotionCallback;

// The reserved operations hold the transaction slots of operations this client never calls.
interface IMotion {
    int reserved1();
    int reserved2();
    int reserved3();
    int reserved4();
    int registerCallback(in IMotionCallback callback);
    int reserved6();
    int startMotionReco(int recoMotion, int arg1, int arg2);
    int stopMotionReco(int recoMotion);
    int reserved9();
    int sendInfoToMotion(int recoMotion, in int[] info);
}
