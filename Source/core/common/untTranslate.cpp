/*
 * Holds the phone's user-visible texts in three languages and looks them up by message id. A
 * constexpr table has one row for each TMessageId, and a compile-time check ties a row's position
 * to its id, so a lookup is a plain array access. SelectLanguage turns a language code into a
 * column number and stores it in the global LanguageIndex; Msg reads that number on each call and
 * hands it to MsgIn, which picks the column and builds a QString. Until SelectLanguage has run,
 * texts come from the BR column. Ids or column numbers out of range give an empty string, not an
 * error.
 */
#include "untTranslate.h"

#include <array>

// Column that Msg reads: 0 for BR, 1 for US, 2 for ES, the same order as kLanguageCodes and the
// cases in MsgIn. SelectLanguage only ever stores 0, 1 or 2, but the variable has external linkage
// and can be set directly; any other value makes Msg return an empty string for every id. The
// initial 0 is also the fallback SelectLanguage uses for an unknown code.
std::int32_t LanguageIndex = 0;

namespace {

// One message in all its languages. It holds only an enumerator and pointers to string literals,
// so the table can be constexpr and is ready before any code runs, including constructors of
// static objects. Texts are handed out exactly as stored: a \r marks a line break, and a %1, as in
// MSG_4037 or TXT_ACC_KEYPAD_KEY, is left for the caller to fill, for instance with QString::arg.
struct TCatalogueEntry {
    // Read only by CatalogueInOrder; MsgIn finds the row by position and never looks at this
    // field. The id is not the number printed in the text: MSG_0006_TAIL takes a row of its own,
    // so MSG_0007 sits at index 8, not 7.
    TMessageId nId;
    // Some messages are split in two so that a value can go between the parts. MSG_2001 ends with
    // an opening quote and MSG_2001_TAIL starts with the closing one, so the field name belongs in
    // the middle. A change to one half has to fit the other.
    const char *sBR;
    // The three text pointers are positional in each row's initializer, so the order of these
    // fields decides which language a string belongs to. Reordering them compiles without
    // complaint and swaps languages in the whole table, since the compile-time check compares ids
    // and not texts.
    const char *sUS;
    // A row that leaves out its last string still compiles and gets a null pointer here, which
    // QString::fromUtf8 turns into a null QString. The compile-time check does not notice it
    // either, so each new row needs all three texts written out.
    const char *sES;
};

// Shared by all three columns of the TXT_CFG_WEBSITE_LINK row, so the link cannot differ between
// languages. The address appears twice, once as the target and once as the visible text, and both
// have to change together. The value is HTML, so it shows as a link only in a widget that renders
// rich text.
#define QEL_WEBSITE_LINK "<a href=\"https://www.velmora.com/\">https://www.velmora.com/</a>"

// Rows in the order of TMessageId; kCatalogueInOrder checks it at compile time.
constexpr TCatalogueEntry kCatalogue[] = {
    {TXT_APP_TITLE, "Qel Phone", "Qel Phone", "Qel Phone"},
    {MSG_0001, "0001 - Arquivo de configuração não encontrado.\rContate o administrador do sistema.", "0001 - ...", "0001 - ..."},
    {MSG_0002, "0002 - A aplicação já está sendo executada.", "0002 - The application is already running.", "0002 - La aplicación yá se está ejecutando."},
    {MSG_0003, "0003 - Nenhum dispositivo de audio foi encontrado.\rContate o administrador do sistema.", "0003 - ....", "0003 - ...."},
    {MSG_0004, "0004 - Nenhum dispositivo de microfone foi encontrado.\rContate o administrador do sistema.", "0004 - ....", "0004 - ...."},
    {MSG_0005, "0005 - Erro ao ler o arquivo de configuração.\rContate o administrador do sistema.", "0005 - Error Reading Config File.", "0005 - ..."},
    {MSG_0006, "0006 - Erro: ", "0006 - Error: ", "0006 - ..."},
    {MSG_0006_TAIL, " durante a inicialização do processo de Validate.", " during Validate Initialization.", " ..."},
    {MSG_0007, "0007 - Por favor, configure sua conta SIP.", "0007 - ...", "0007 - ..."},
    {MSG_0008, "0008 - Erro ao ler o arquivo de Skin.\rContate o administrador do sistema.", "0008 - Error Reading Skin File.", "0008 - ..."},
    {MSG_0010, "0010 - Erro ao ler a biblioteca SIP.\rContate o administrador do sistema.", "0010 - Error Reading SIP Library.", "0010 - ..."},
    {MSG_0013, "0013 - Erro ao inicializar a biblioteca de Criptografia.\rContate o administrador do sistema.", "0013 - Error Starting Crypto Library.", "0013 - ..."},
    {MSG_0014, "0014 - Erro ao recuperar as configurações do seu hardware.\rContate o administrador do sistema.", "0014 - Error Starting Crypto Library.", "0014 - ..."},
    {MSG_0015, "0015 - Erro ao criar thread para o Web Service.\rEntre em Contato com seu supervisor.", "0015 - ....", "0015 - ...."},
    {MSG_0016, "0016 - Erro ao executar thread para o Web Service.\rContate o administrador do sistema.", "0016 - ....", "0016 - ...."},
    {TXT_ERRORS_FOUND, "Os seguintes erros foram encontrados: \r\n\r\n", "...", "..."},
    {TXT_WHERE_AM_I, "ONDE ESTOU ?", "WHERE AM I ?", "..."},
    {TXT_CONFIRM_CLOSE, "Deseja realmente fechar a aplicação, lembrando que todas as chamadas em curso serão desligadas?", "...", "..."},

    {MSG_1001, "1001 - O sistema gerou um log de erro!\r", "1001 - The system generated a error log!\r", "1001 - El sistema generó un log de error!\r"},
    {MSG_1002, "1002 - É necessário estar logado para efetuar uma discagem.", "1002 - You need be logged to make a call.", "1002 - Debe estar conectado para hacer una llamada."},
    {MSG_1003, "1003 - Favor preencher o número para discagem.", "1003 - Please fill the number to dial.", "1003 - Por favor, rellene el siguiente número para marcar."},
    {MSG_1004, "1004 - Erro ao iniciar a gravação da chamada.", "1004 - .", "1004 - ."},
    {MSG_1005, "1005 - Erro ao finalizar a gravação da chamada.", "1005 - .", "1005 - ."},
    {MSG_1006, "1006 - É necessário estar em uma chamada para efetuar uma transferência.", "1006 - .", "1006 - ."},
    {MSG_1007, "1007 - Favor preencher o número para transferência.", "1007 - .", "1007 - ."},
    {MSG_1008, "1008 - Chamada perdida do número ", "1008 - ... .", "1008 - ... ."},
    {MSG_1009, "1009 - Erro ao gravar o arquivo de configuração.\rContate o administrador do sistema.", "1009 - Error Writing Config File.", "1009 - Error al escribir el archivo de configuración."},
    {MSG_2001, "2001 - Erro ao configurar o campo \"", "2001 - ...", "2001 - ..."},
    {MSG_2001_TAIL, "\".\rVerifique o valor digitado e tente novamente.", "", ""},
    {MSG_2003, "2003 - Você deve selecionar ao menos um Codec de Voz.", "2003 - ...", "2003 - ..."},
    {MSG_2006, "2006 - Você deve selecionar um Dispositivo de Entrada.", "2006 - ...", "2006 - ..."},
    {MSG_2007, "2007 - Você deve selecionar um Dispositivo de Saída.", "2007 - ...", "2007 - ..."},
    {MSG_2008, "2008 - Você deve selecionar um Dispositivo de Toque (Ring).", "2008 - ...", "2008 - ..."},
    {MSG_2009, "2009 - A voz será criptografada (SRTP), mas o SIP não usará TLS: as chaves da voz seguiriam abertas pela rede, e quem a observa poderia ouvir as chamadas.\rEscolha o transporte TLS.",
     "2009 - The voice will be encrypted (SRTP), but SIP will not use TLS: the voice keys would travel in clear over the network, and anyone watching it could listen to the calls.\rChoose the TLS transport.",
     "2009 - La voz se cifrará (SRTP), pero SIP no usará TLS: las claves de la voz viajarían sin protección por la red, y quien la observe podría escuchar las llamadas.\rElija el transporte TLS."},
    {MSG_3001, "3001 - Erro ao executar o Integrador.\rEntre em Contato com o administrador.", "3001 - ....", "3001 - ...."},
    {MSG_3002, "3002 - Erro ao executar a thread para o Integrador.\rEntre em Contato com o administrador.", "3002 - ....", "3002 - ...."},
    {MSG_3003, "3003 - O sistema detectou um dispositivo de áudio inválido. Verifique suas Configurações ou Contate o administrador do sistema.", "3003 - ...", "3003 - ..."},

    {MSG_4001, "4001 - Você não está conectado.", "4001 - You are not connected.", "4001 - Usted no está conectado."},
    {MSG_4002, "4002 - Não foi possível abrir a porta de transporte local.", "4002 - Cann`t open local communication port.", "4002 - No fue posible abrir la puerta del transporte local."},
    {MSG_4004, "4004 - Falha ao iniciar janela.", "4004 - Fail to initialize task window.", "4004 - Error al iniciar la ventana."},
    {MSG_4005, "4005 - O Microfone foi desconectado.\rO Agente será finalizado.\rContate o administrador do sistema.", "4005 - Cann`t access Input/Mic device or device is already in use. ...", "4005 - El micrófono no encontrado. ..."},
    {MSG_4006, "4006 - O Dispositivo de saída de audio foi desconectado.\rO Agente será finalizado.\rContate o administrador do sistema.", "4006 - Cann`t access Output/Speaker device or device is already in use. ...", "4006 - Dispositivo de salida de audio no se encuentra. ..."},
    {MSG_4007, "4007 - Microfone com erro.", "4007 - Input/Mic device is not open.", "4007 - Micrófono con error."},
    {MSG_4008, "4008 - Dispositivo de saída de áudio não está disponível.", "4008 - Output/Speaker device is not open.", "4008 - Dispositivo de salida de audio no está disponible."},
    {MSG_4009, "4009 - Dispositivo de áudio não suporta Controle de Volume do Microfone.", "4009 - Fail to access the Mic/Input device Volume OR Sound device does not support Mic volume feature.", "4009 - Dispositivo de audio no es compatible con control de volumen del micrófono."},
    {MSG_4010, "4010 - Dispositivo de áudio não suporta Controle de Volume de Saída.", "4010 - Fail to access the Speaker/Output device Volume OR Sound device does not support Speaker volume feature.", "4010 - Dispositivo de audio no es compatible con el control del volumen de salida."},
    {MSG_4011, "4011 - Falha na inicialização da gravação.", "4011 - Recording media initialization fail.", "4011 - Error de inicialización de la grabación."},
    {MSG_4012, "4012 - Não foi possível abrir o arquivo WAV.", "4012 - Cann`t open the wave file.", "4012 - No fue posible abrir el archivo WAV."},
    {MSG_4013, "4013 - SIP Informado é inválido.", "4013 - Provided SIP URI is not valid.", "4013 - SIP información no es válida."},
    {MSG_4014, "4014 - Codec não suportado.", "4014 - Codec is not supported.", "4014 - Codec no compatible."},
    {MSG_4015, "4015 - Erro ao criar solicitação SDP (Session Description Protocol).", "4015 - Error to create SDP (Session Description Protocol) request.", "4015 - Error al crear la solicitud de SDP (Session Description Protocol."},
    {MSG_4016, "4016 - Erro ao criar solicitação de Conexão.", "4016 - Error to create CONNECTION request. Please check the provided SIP URI is valid.", "4016 - Error al crear la solicitud de conexión."},
    {MSG_4017, "4017 - Erro ao criar solicitação de Registro.", "4017 - Error to create REGISTER request. Please check the provided SIP URI is valid.", "4017 - Error al crear la solicitud de registro."},
    {MSG_4018, "4018 - Erro ao criar solicitação de Desregistro.", "4018 - Error to create UN-REGISTER request. Please check the provided SIP URI is valid.", "4018 - Error al crear la solicitud de cancelación del registro."},
    {MSG_4019, "4019 - Erro ao criar solicitação de Desconexão.", "4019 - Error to create DISCONNECT request.", "4019 - Error al crear la solicitud de desconexión."},
    {MSG_4020, "4020 - Nº de Linha inválida.", "4020 - Line No is not valid.", "4020 - El número de la línea no es válida."},
    {MSG_4021, "4021 - A linha está ocupada.", "4021 - Line is already busy.", "4021 - La línea está ocupada."},
    {MSG_4022, "4022 - Linha não está aberta.", "4022 - Line is not open.", "4022 - La línea no está abierta."},
    {MSG_4024, "4024 - Valor informado não é válido.", "4024 - Provided value is not valid.", "4024 - El Valor introducido no es válido."},
    {MSG_4025, "4025 - Linha selecionada não está em uma sessão de voz válida.", "4025 - Selected line is not in voice session.", "4025 - Línea seleccionada no está en una sesión de voz válida."},
    {MSG_4026, "4026 - Falha de leitura do arquivo WAV.", "4026 - Fail to read wave file.", "4026 - Error al leer el archivo WAV."},
    {MSG_4027, "4027 - Falha de escrita do arquivo WAV.", "4027 - Fail to write wave file.", "4027 - Error de escrita a respecto del archivo WAV."},
    {MSG_4028, "4028 - Arquivo WAV não suportado.", "4028 - Unsupported wave file format.", "4028 - Archivo WAV no compatible."},
    {MSG_4029, "4029 - Erro ao criar solicitação de Cancelamento.", "4029 - Error to create CANCEL request. Please check the provided SIP URI is valid.", "4029 - Error al crear la solicitud de cancelación."},
    {MSG_4030, "4030 - Erro genérico de conexão SIP.", "4030 - ...", "4030 - ..."},
    {MSG_4032, "4032 - Incapaz de encontrar o contato ou o contato não foi adicionado.", "4032 - Unable to find contact or contact is not added.", "4032 - ..."},
    {MSG_4033, "4033 - Usuário remoto não está online ou o usuário remoto é não conseguiu acessar o servidor SIP.", "4033 - Remote user is not online or remote user is failed to subscribe to the SIP SERVER.", "4033 - ..."},
    {MSG_4034, "4034 - Erro ao criar as mensagens de status para o chat.", "4034 - Error to create chat status message.", "4034 - ..."},
    {MSG_4035, "4035 - Erro para criar mensagem de adicionar contato.", "4035 - Error to create add contact message.", "4035 - ..."},
    {MSG_4036, "4036 - Não foi possível capturar dispositivo de vídeo.", "4036 - Unable to capture video device.", "4036 - ..."},
    {MSG_4037, "4037 - O certificado do servidor SIP não foi aceito, e nada lhe foi enviado. Verifique o arquivo de CA e o nome do proxy.\rMotivo: %1",
     "4037 - The SIP server's certificate was not accepted, and nothing was sent to it. Check the CA file and the proxy's name.\rReason: %1",
     "4037 - El certificado del servidor SIP no fue aceptado, y no se le envió nada. Verifique el archivo de CA y el nombre del proxy.\rMotivo: %1"},

    {TXT_DIAL_HINT, "Digite o número de destino", "", ""},
    {TXT_TRANSFER_HINT, "Destino para transferência", "", ""},
    {TXT_STATUS_AVAILABLE, "Disponível", "Available", "Disponible"},
    {TXT_STATUS_IN_USE, "Em uso", "In use", ""},
    {TXT_STATUS_RINGING, "Chamando", "Ringing", ""},
    {TXT_STATUS_DIALING, "Discando...", "Dialing...", "Marcando..."},
    {TXT_STATUS_REGISTERING, "Registrando", "Registering", ""},
    {TXT_STATUS_UNREGISTERED, "Não Registrado", "Unregistered", "No Registrado"},
    {TXT_STATUS_BUSY, "Destino Ocupado", "Destination Busy", "Destino Ocupado"},
    {TXT_STATUS_NO_ANSWER, "Destino Não Atende", "Destination No Answer", "El destino no atiende"},
    {TXT_STATUS_MISSED, " - Chamada Perdida...", " - Missed Call...", "..."},
    {TXT_STATUS_DIAL_FAILED, "Falha na Discagem", "", ""},
    {TXT_STATUS_PEER_WITHOUT_SRTP, "destino sem SRTP", "no SRTP at the other end", "destino sin SRTP"},
    {TXT_HINT_MIC_MUTE, "Mute Microfone", "", ""},
    {TXT_HINT_SPK_MUTE, "Mute Speaker", "", ""},
    {TXT_HINT_AUTO_ANSWER, "Auto Atendimento", "", ""},
    {TXT_HINT_DND, "DND (Não Perturbe)", "", ""},
    {TXT_HINT_HOLD, "Colocar em Espera", "", ""},
    {TXT_HINT_RECORD, "Gravar", "", ""},
    {TXT_HINT_TRANSFER, "Transferir Chamada", "", ""},
    {TXT_HINT_PICKUP, "Capturar Chamada", "", ""},
    {TXT_HINT_VOICEMAIL, "Correio de Voz", "", ""},
    {TXT_HINT_CONFERENCE, "Conferência", "", ""},
    {TXT_VOICEMAIL_WAITING, "Você possui Mensagem(ns) em seu Correio de Voz", "", ""},

    {TXT_CFG_TITLE, "Configurações", "Configurations", ""},
    {TXT_CFG_WEBSITE_LINK, QEL_WEBSITE_LINK, QEL_WEBSITE_LINK, QEL_WEBSITE_LINK},
    {TXT_CFG_SIP_ACCOUNT, "Configurações da Conta SIP", "SIP ACCOUNT", ""},
    {TXT_CFG_MAIN_PROXY, "Endereço Proxy Principal", "Main Proxy Address", ""},
    {TXT_CFG_ALT_PROXY, "Endereço Proxy Alternativo", "Alternative Proxy Address", ""},
    {TXT_CFG_IN_USE, " (Em uso)", " (In use)", ""},
    {TXT_CFG_PROXY_GROUP, "SIP Proxy", "SIP Proxy", "SIP Proxy"},
    {TXT_CFG_VOICE_CODECS, "Codecs de Voz", "Voice Codecs", ""},
    {TXT_CFG_INPUT_DEVICE, "Dispositivo de Entrada", "Input Device", ""},
    {TXT_CFG_OUTPUT_DEVICE, "Dispositivo de Saída", "Output Device", ""},
    {TXT_CFG_RING_DEVICE, "Dispositivo de Toque (Ring)", "Ringing Device", ""},
    {TXT_CFG_ADV_ACCOUNT, "Opções Avançadas da Conta", "Advanced Account Options", ""},
    {TXT_CFG_ADV_VOICE, "Opções Avançadas de Audio", "Advanced Voice Options", ""},
    {TXT_CFG_DTMF, "DTMF", "DTMF", "DTMF"},
    {TXT_CFG_DTMF_VOLUME, "Volume DTMF", "DTMF Volume", ""},
    {TXT_CFG_SIP_OPTIONS, "Configurações SIP", "SIP Options", ""},
    {TXT_CFG_RTP_OPTIONS, "Configurações RTP", "RTP Options", ""},
    {TXT_CFG_QOS_OPTIONS, "Configurações QoS", "QoS Options", ""},
    {TXT_CFG_URL_PROTOCOL, "Protocolo URL \"tel\" ou \"callto\"", "URL Protocol \"tel\" or \"callto\"", ""},
    {TXT_CFG_INTEGRATOR, "Integrador", "Integrator", ""},
    {TXT_CFG_AUTO_ANSWER, "Auto Atendimento", "Auto Answer", ""},
    {TXT_CFG_DND, "Não Perturbe (DND)", "Do Not Disturb (DND)", ""},
    {TXT_CFG_OUTGOING_CALLS, "Chamadas Saintes", "Outgoing Calls", ""},
    {TXT_CFG_USER_INFO, "Informações do Usuário", "User Information", ""},
    {TXT_CFG_TAB_ACCOUNT, "Conta SIP", "SIP Account", ""},
    {TXT_CFG_TAB_CODECS, "Codecs", "Codecs", ""},
    {TXT_CFG_TAB_DEVICES, "Dispositivos", "Devices", ""},
    {TXT_CFG_TAB_ADVANCED, "Avançado", "Advanced", ""},
    {TXT_CFG_TAB_NETWORK, "Rede", "Network", ""},
    {TXT_CFG_TAB_GENERAL, "Geral", "General", ""},
    {TXT_CFG_SAVE, "Salvar", "Save", "Guardar"},
    {TXT_CFG_CANCEL, "Cancelar", "Cancel", "Cancelar"},
    {TXT_CFG_ENABLED, "Habilitado", "Enable", ""},
    {TXT_CFG_DISABLED, "Desabilitado", "Disable", ""},

    {TXT_CFG_USER_NAME, "User Name", "User Name", "User Name"},
    {TXT_CFG_DISPLAY_NAME, "Display Name", "Display Name", "Display Name"},
    {TXT_CFG_AUTH_LOGIN, "Auth Login", "Auth Login", "Auth Login"},
    {TXT_CFG_AUTH_PASSWORD, "Auth Password", "Auth Password", "Auth Password"},
    {TXT_CFG_DOMAIN, "Domain", "Domain", "Domain"},
    {TXT_CFG_PROXY, "SIP Proxy", "SIP Proxy", "SIP Proxy"},
    {TXT_CFG_ALIAS, "Apelido", "Alias", ""},
    {TXT_CFG_CODECS_AVAILABLE, "Codecs Disponíveis", "Available Codecs", ""},
    {TXT_CFG_CODECS_SELECTED, "Codecs Selecionados", "Selected Codecs", ""},
    {TXT_CFG_REREGISTER, "Enviar Reregister (Seg)", "Reregister Every (Sec)", ""},
    {TXT_CFG_KEEP_ALIVE, "Habilita Keep Alive (Seg)", "Enable Keep Alive (Sec)", ""},
    {TXT_CFG_BLOCK_UNAUTH, "Bloquear requisições não autenticadas", "Block unauthenticated requests", ""},
    {TXT_CFG_SIP_PORT, "Porta", "Port", ""},
    {TXT_CFG_RTP_PORT, "Porta", "Port", ""},
    {TXT_CFG_SIGNALING_QOS, "QoS de Sinalização", "Signaling QoS", ""},
    {TXT_CFG_MEDIA_QOS, "QoS de Mídia", "Media QoS", ""},
    {TXT_CFG_VOLUME_RANGE, "Volume (0-250)", "Volume (0-250)", ""},
    {TXT_CFG_DIAL_PREFIX, "Prefixo para Discagem", "Dial Prefix", ""},
    {TXT_CFG_METHOD, "Método", "Method", ""},
    {TXT_CFG_TARGET, "Destino", "Target", ""},
    {TXT_CFG_SEPARATOR1, "Separador1", "Separator1", ""},
    {TXT_CFG_SEPARATOR2, "Separador2", "Separator2", ""},
    {TXT_CFG_APP_NAME, "Nome da Aplicação", "App Name", ""},
    {TXT_CFG_APP_VERSION, "Versão da Aplicação", "App Version", ""},
    {TXT_CFG_FULL_NAME, "Nome Completo", "Complete Name", ""},
    {TXT_CFG_EMAIL, "E-Mail", "E-Mail", ""},
    {TXT_DEFAULT_DEVICE, "Dispositivo Padrão", "Default Device", ""},
    {TXT_CFG_ENABLE_ALT_PROXY, "Habilitar SIP Proxy Alternativo", "Enable Alternative SIP Proxy", ""},
    {TXT_CFG_REGISTER_PROXY, "Register SIP Proxy", "Register SIP Proxy", "Register SIP Proxy"},
    {TXT_CFG_ECHO_CANCEL, "Cancelador de Echo/Ruído", "Echo/Noise Cancellation", ""},
    {TXT_CFG_AGC, "Controle Automático de Ganho (AGC)", "Auto Gain Control (AGC)", ""},
    {TXT_CFG_MIC_BOOST, "Mic Boost", "Mic Boost", ""},
    {TXT_CFG_CATCH_URL, "Capturar Protocolo \"tel\" ou \"callto\"", "Catch \"tel\" or \"callto\" Protocol", ""},
    {TXT_CFG_ENABLE_INTEGRATOR, "Habilitar Integrador", "Enable Integrator", ""},
    {TXT_CFG_ENABLE_AUTO_ANSWER, "Habilitar Auto Atendimento", "Enable Auto Answer", ""},
    {TXT_CFG_DISABLE_DND, "Desabilitar DND", "Disable DND", ""},
    {TXT_CFG_BLOCK_OUTGOING, "Bloquear Chamadas Saintes", "Block Outgoing Calls", ""},
    {TXT_CFG_TAB_ABOUT, "Sobre", "About", "Acerca de"},
    {TXT_CFG_SECURITY_OPTIONS, "Segurança", "Security", "Seguridad"},
    {TXT_CFG_TRANSPORT, "Transporte SIP", "SIP Transport", "Transporte SIP"},
    {TXT_CFG_MEDIA_ENCRYPTION, "Criptografia da Voz", "Voice Encryption", "Cifrado de la Voz"},
    {TXT_CFG_ENCRYPTION_NONE, "Nenhuma", "None", "Ninguno"},
    {TXT_CFG_ENCRYPTION_SRTP, "SRTP, se o outro lado aceitar", "SRTP, when the other side takes it",
     "SRTP, si el otro lado lo acepta"},
    {TXT_CFG_ENCRYPTION_REQUIRED, "SRTP obrigatório", "SRTP required", "SRTP obligatorio"},
    {TXT_CFG_CA_FILE, "Certificados CA (TLS)", "CA Certificates (TLS)", "Certificados CA (TLS)"},
    {TXT_CFG_CA_SYSTEM, "Vazio: os do sistema", "Empty: the system's own", "Vacío: los del sistema"},
    {TXT_CFG_CA_CHOOSE, "Escolher o arquivo de certificados CA", "Choose the CA certificates file",
     "Elegir el archivo de certificados CA"},
    {TXT_CFG_CA_FILTER, "Certificados (*.pem *.crt *.cer)", "Certificates (*.pem *.crt *.cer)",
     "Certificados (*.pem *.crt *.cer)"},
    {TXT_CFG_NAT_OPTIONS, "Atrás de um roteador (NAT)", "Behind a router (NAT)", "Detrás de un router (NAT)"},
    {TXT_CFG_STUN_SERVER, "Servidor STUN", "STUN Server", "Servidor STUN"},
    {TXT_CFG_ICE, "ICE", "ICE", "ICE"},
    {TXT_CFG_TURN_SERVER, "Servidor TURN", "TURN Server", "Servidor TURN"},
    {TXT_CFG_TURN_USER, "Usuário e Senha TURN", "TURN User and Password", "Usuario y Contraseña TURN"},
    {TXT_CFG_TURN_PASSWORD, "Senha TURN", "TURN Password", "Contraseña TURN"},
    {TXT_CFG_NAT_NONE, "Vazio: nenhum", "Empty: none", "Vacío: ninguno"},

    {TXT_HISTORY, "Histórico", "History", "Historial"},
    {TXT_HISTORY_TIME, "Horário", "Time", ""},
    {TXT_HISTORY_DURATION, "Duração", "Duration", ""},
    {TXT_HISTORY_INBOUND, "Entrante", "Inbound", ""},
    {TXT_HISTORY_OUTBOUND, "Sainte", "Outbound", ""},
    {TXT_HISTORY_MISSED, "Perdida", "Missed", ""},
    {TXT_ACC_KEYPAD_KEY, "Tecla %1", "Key %1", "Tecla %1"},
    {TXT_ACC_KEY_STAR, "Tecla asterisco", "Star key", "Tecla asterisco"},
    {TXT_ACC_KEY_POUND, "Tecla cerquilha", "Pound key", "Tecla almohadilla"},
    {TXT_ACC_DIAL, "Discar, atender ou desligar", "Dial, answer or hang up", "Marcar, contestar o colgar"},
    {TXT_ACC_DIAL_DESC, "Disca o número; atende a chamada que toca; desliga a chamada em curso",
     "Dials the number; answers a ringing call; hangs up the call in progress",
     "Marca el número; contesta la llamada entrante; cuelga la llamada en curso"},
    {TXT_ACC_REJECT, "Rejeitar chamada", "Reject call", "Rechazar llamada"},
    {TXT_ACC_CLEAR, "Apagar", "Clear", "Borrar"},
    {TXT_ACC_CLEAR_DESC, "Apaga o dígito antes do cursor", "Deletes the digit before the caret",
     "Borra el dígito antes del cursor"},
    {TXT_ACC_CONFIG, "Configurações", "Settings", "Configuración"},
    {TXT_ACC_MINIMIZE, "Minimizar", "Minimize", "Minimizar"},
    {TXT_ACC_CLOSE, "Fechar", "Close", "Cerrar"},
    {TXT_ACC_NUMBER, "Número de destino", "Number to dial", "Número de destino"},
    {TXT_ACC_STATUS, "Estado do telefone", "Phone status", "Estado del teléfono"},
    {TXT_ACC_AUTO_ANSWER, "Auto Atendimento", "Auto answer", "Respuesta automática"},
    {TXT_ACC_DND, "DND (Não Perturbe)", "Do not disturb", "No molestar"},
    {TXT_ACC_HOLD, "Colocar em Espera", "Hold", "Poner en espera"},
    {TXT_ACC_RECORD, "Gravar", "Record", "Grabar"},
    {TXT_ACC_TRANSFER, "Transferir Chamada", "Transfer call", "Transferir llamada"},
    {TXT_ACC_PICKUP, "Capturar Chamada", "Call pick-up", "Capturar llamada"},
    {TXT_ACC_CONFERENCE, "Conferência", "Conference", "Conferencia"},
    {TXT_ACC_VOICEMAIL, "Correio de Voz", "Voice mail", "Buzón de voz"},
    {TXT_ACC_MIC_MUTE, "Mute Microfone", "Mute microphone", "Silenciar micrófono"},
    {TXT_ACC_SPK_MUTE, "Mute Speaker", "Mute speaker", "Silenciar altavoz"},
    {TXT_ACC_MIC_VOLUME, "Volume do microfone", "Microphone volume", "Volumen del micrófono"},
    {TXT_ACC_SPK_VOLUME, "Volume do alto-falante", "Speaker volume", "Volumen del altavoz"},
    {TXT_ACC_MIC_UP, "Aumentar volume do microfone", "Microphone volume up", "Subir volumen del micrófono"},
    {TXT_ACC_MIC_DOWN, "Diminuir volume do microfone", "Microphone volume down", "Bajar volumen del micrófono"},
    {TXT_ACC_SPK_UP, "Aumentar volume do alto-falante", "Speaker volume up", "Subir volumen del altavoz"},
    {TXT_ACC_SPK_DOWN, "Diminuir volume do alto-falante", "Speaker volume down", "Bajar volumen del altavoz"},
    {TXT_ACC_ENCRYPTED_CALL, "Chamada criptografada", "Encrypted call", "Llamada cifrada"},
    {TXT_ACC_CODEC_ADD, "Adicionar o codec aos selecionados", "Add the codec to the selected ones",
     "Añadir el códec a los seleccionados"},
    {TXT_ACC_CODEC_DEL, "Remover o codec dos selecionados", "Remove the codec from the selected ones",
     "Quitar el códec de los seleccionados"},
};

// Proves at compile time that row i carries id i, which is what lets MsgIn index the table without
// a search. It walks the table once in constant evaluation and costs nothing at run time as used
// here.
constexpr bool CatalogueInOrder()
{
    // The array takes its size from the rows written, so a forgotten or surplus row shows up here
    // first. This test has to come before the loop: with fewer rows than ids the loop would read
    // past the end, and with more rows the extra ones would never be looked at.
    if (std::size(kCatalogue) != MESSAGE_COUNT)
        return false;
    // Equal counts alone do not prove the order. If the rows of MSG_0001 and MSG_0002 were
    // swapped, the count would still match, but at i = 1 the row would hold id 2 and the check
    // would fail. A duplicated row that displaces another is caught the same way.
    for (int i = 0; i < MESSAGE_COUNT; ++i)
        if (kCatalogue[i].nId != i)
            return false;
    // Reaching this point also shows that the ids run from 0 to MESSAGE_COUNT - 1 without gaps,
    // with TXT_APP_TITLE as 0, because each one equals its row's index.
    return true;
}
// Stops the build when an id is added, removed or moved in TMessageId without the same change in
// the table. Without it, such a slip would compile and every message after the misplaced row could
// come out as its neighbour's text.
static_assert(CatalogueInOrder(), "catalogue rows must follow TMessageId");

// The position of a code here is the language number used everywhere else: "ES" is at 2, so
// SelectLanguage stores 2 and MsgIn returns sES. A further language needs a code at the end of
// this list, a larger array size, a new text column in TCatalogueEntry and a new case in MsgIn,
// all in the same order.
constexpr std::array<const char *, 3> kLanguageCodes = {"BR", "US", "ES"};

}  // namespace

// Looks a text up in a given language without reading or changing LanguageIndex, so a caller can
// get one text in another language while the phone keeps its own. For example, MsgIn(TXT_CFG_SAVE,
// 2) gives "Guardar" whatever language is selected. There is no fallback between columns: a text
// that is empty in the chosen language comes back empty, not in Portuguese.
QString MsgIn(TMessageId nId, std::int32_t nLanguage)
{
    // An enum variable can hold a value that is no real id, for instance after a cast from an
    // integer, so both ends are tested before the value is used as an index. MESSAGE_COUNT itself
    // is refused too, as it is one past the last row.
    if (nId < 0 || nId >= MESSAGE_COUNT)
        return {};
    // Relies on the order proved by the static_assert. The reference points into static storage,
    // so nothing is copied until a text is chosen.
    const TCatalogueEntry &entry = kCatalogue[nId];
    // The case numbers are positions in kLanguageCodes. Nothing at compile time links the two, so
    // a change to one has to be carried over to the other by hand.
    switch (nLanguage) {
    // The literals contain accented letters, so they must be decoded as UTF-8; read as Latin-1,
    // "ç" would turn into two wrong characters. This also requires the compiler to keep the
    // source's UTF-8 bytes in the literals. Each call builds a new QString that the caller owns.
    case 0: return QString::fromUtf8(entry.sBR);
    case 1: return QString::fromUtf8(entry.sUS);
    case 2: return QString::fromUtf8(entry.sES);
    // Reached for negative numbers and for 3 and above. A wrong language number gives an empty
    // text instead of quietly showing another language.
    default: return {};
    }
}

// The usual way to get a text. The language is read at the moment of the call and nothing is
// cached, so after SelectLanguage new calls give the new language, while strings fetched earlier
// keep the old one. A message box queued by TBoxDeferral shows the effect: its text was fixed when
// it was queued, but PresentNow fetches the caption only when the box is shown.
QString Msg(TMessageId nId)
{
    // Passes LanguageIndex on unchecked, because MsgIn already deals with values outside 0 to 2.
    return MsgIn(nId, LanguageIndex);
}

// Sets the language for later Msg calls. The parameter is both input and output: a known code is
// left as it is, and anything else is overwritten with the fallback code, so on return the
// caller's string always names the language in use. Pass a copy if the original value is still
// needed. Texts already on display do not change by themselves; whoever shows them has to fetch
// them again.
void SelectLanguage(QString &sLanguage)
{
    // size() is unsigned, so it is cast to the type of LanguageIndex; this keeps the comparison
    // between signed values and lets i be stored without a conversion.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(kLanguageCodes.size()); ++i) {
        // The match is exact: case counts and spaces are not trimmed, so "us" or "US " is not
        // recognised and ends in the fallback below.
        if (sLanguage == QLatin1String(kLanguageCodes[i])) {
            LanguageIndex = i;
            // Leaves before the fallback, which would otherwise undo the choice just made and
            // rewrite the caller's string.
            return;
        }
    }
    // Reached for an empty or unknown code. With "FR", for example, the caller gets back "BR" and
    // the index becomes 0, so a caller that keeps or saves the string holds a code that will match
    // next time.
    sLanguage = QStringLiteral("BR");
    // Set explicitly, since an earlier call may have left 1 or 2 here, and the index would then
    // disagree with the "BR" just written. The two lines must stay in step with the first entry of
    // kLanguageCodes.
    LanguageIndex = 0;
}
