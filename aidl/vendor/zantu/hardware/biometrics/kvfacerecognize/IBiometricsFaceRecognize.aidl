package vendor.zantu.hardware.biometrics.kvfacerecognize;

// The reserved operations hold the transaction slots of operations this client never calls.
interface IBiometricsFaceRecognize {
    int reserved1();
    int reserved2();
    int reserved3();
    int reserved4();
    int reserved5();
    int reserved6();
    int reserved7();
    int reserved8();
    int reserved9();
    int reserved10();
    int reserved11();
    int reserved12();
    int reserved13();
    int reserved14();
    int reserved15();
    int sendCommand(int command, in byte[] data);
}
